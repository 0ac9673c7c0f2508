// Reading the phrase file of a Contents line.
#include "run/phrase_file.h"

#include <algorithm>
#include <string>

#include "core/error_trap.h"
#include "core/file_services.h"

namespace tidemark {

std::optional<std::vector<Phrase>> LoadPhrases(State& state, std::string_view fileName) {
  LocationMark mark(state, location::kLoadPhrases);
  TextReader reader(state);
  if (reader.Open(fileName) != dos::kOk) return std::nullopt;
  std::vector<Phrase> phrases;
  while (phrases.size() < static_cast<std::size_t>(kMaxPhrases) && !reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    if (line.empty()) continue;
    Phrase& phrase = phrases.emplace_back();
    phrase.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), kPhraseWidth), phrase.begin());
  }
  reader.Close();
  return phrases;
}

}  // namespace tidemark
