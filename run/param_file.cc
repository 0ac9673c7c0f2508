// Reading the bulletin-board system's parameter file.
#include "run/param_file.h"

#include <string>
#include <string_view>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "core/output.h"

namespace tidemark {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Blanks at both ends go; a ";" starts a comment.
std::string CleanLine(std::string_view line) {
  line = TrimBlanks(line);
  return std::string(TrimBlanks(line.substr(0, line.find(';'))));
}

}  // namespace

bool ReadParamFile(State& state) {
  LocationMark mark(state, location::kReadParamFile);
  TextReader reader(state);
  // Any other let-pass failure leaves the reader unopened: 52 on the first line.
  if (reader.Open("LUMAPARM.LUM") == dos::kFileNotFound) {
    WriteConsole(state, "LUMAPARM.LUM is not in the default directory!  Aborting...\n");
    // The usual slip is a cron line without its cd.
    WarnOperator(state, "cannot find LUMAPARM.LUM in the working directory " + state.host.process.HostPathOf("") + ": " +
                            ErrorInWords(dos::kFileNotFound));
    return false;
  }
  state.logFileName = CleanLine(reader.ReadLine());
  reader.ReadLine();
  state.akaName = CleanLine(reader.ReadLine());
  for (int line = 4; line <= 10; ++line) reader.ReadLine();
  state.sysopName = reader.ReadLine();
  reader.Close();
  return true;
}

}  // namespace tidemark
