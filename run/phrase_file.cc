// Reading the phrase file of a Contents line.
#include "run/phrase_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "core/output.h"
#include "msgbase/board_files.h"

namespace tidemark {

// A failed open is recorded as a problem of the board and answered with nothing instead of an
// exception. A file that opens but holds no phrases gives an empty list, which the caller can tell
// from a failure.
std::optional<std::vector<Phrase>> LoadPhrases(State& state, int16_t board, std::string_view path,
                                               std::string_view fileName) {
  LocationMark mark(state, location::kLoadPhrases);
  TextReader reader(state);
  if (const int code = reader.Open(fileName); code != dos::kOk) {
    Problem problem;
    problem.kind = Problem::Kind::kLine;
    problem.board = board;
    problem.directory = path;
    problem.hostDirectory = state.host.process.HostPathOf(path);
    problem.reason = "cannot open phrase file " + WithHostPath(state, fileName) + ": " + ErrorInWords(code);
    problem.line = BoardLabel(board, path) + ": Contents not run: " + problem.reason;
    RecordProblem(state, std::move(problem));
    return std::nullopt;
  }
  std::vector<Phrase> phrases;
  while (phrases.size() < static_cast<std::size_t>(kMaxPhrases) && !reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    // Empty lines use up none of the kMaxPhrases places.
    if (line.empty()) continue;
    Phrase& phrase = phrases.emplace_back();
    // Filled first because the copy may be shorter than the phrase: SALE becomes four letters
    // followed by blanks, and a longer line is cut at kPhraseWidth.
    phrase.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), kPhraseWidth), phrase.begin());
  }
  reader.Close();
  return phrases;
}

}  // namespace tidemark
