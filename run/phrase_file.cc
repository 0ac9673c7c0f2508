// Reading the phrase file of a Contents line.
#include "run/phrase_file.h"

#include <algorithm>
#include <string>

#include "core/error_trap.h"
#include "core/file_services.h"

namespace tidemark {

bool LoadPhrases(State& state, std::string_view fileName) {
  LocationMark mark(state, location::kLoadPhrases);
  TextReader reader(state);
  if (reader.Open(fileName) != dos::kOk) return false;
  state.phraseCount = 0;
  while (state.phraseCount < kMaxPhrases && !reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    if (line.empty()) continue;
    Phrase& phrase = state.phraseList[++state.phraseCount];
    phrase.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), kPhraseWidth), phrase.begin());
  }
  reader.Close();
  return true;
}

}  // namespace tidemark
