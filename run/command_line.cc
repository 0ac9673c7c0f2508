// The command line: options, banner and usage screen.
#include "run/command_line.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/error_trap.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "dos/console.h"
#include "run/param_file.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

constexpr ScreenLine kUsage[] = {
    {console::kWhite, "    Usage:  TIDEMARK options..."},
    {console::kLightGrey, "-A [Pack all msg bases on this path]"},
    {console::kLightGrey, "-B [Delete Backup files]"},
    {console::kLightGrey, "-F [<arg> is control file for truncate, pack, etc.]"},
    {console::kLightGrey, "-H [<arg> will be highest msg base processed by -A command]"},
    {console::kLightGrey, "-P [<arg> is valid pathname to msg bases i.e. -pC:\\BULLS\\]"},
    {console::kLightGrey, "-Q [Quiet screen...send as first parameter]"},
    {console::kLightGrey, "-S [Shut up! (no logfile entries)]"},
    {console::kLightGrey, "-V [Verify deleted msgs present before packing]"},
    {console::kWhite, "    Control file commands:"},
    {console::kLightGrey, "# Path All (Address all msgs to All as public msgs)"},
    {console::kLightGrey, "# Path Both UserName (Kill all msgs from/to UserName)"},
    {console::kLightGrey, "# Path Contents Filename (Kill all msgs containing a phrase in Filename)"},
    {console::kLightGrey, "# Path Date_Delete #Days (Delete all msgs #Days old or older)"},
    {console::kLightGrey, "# Path From UserName (Kill all msgs from UserName)"},
    {console::kLightGrey, "# Path Kill Subject (Kill all msgs with Subject in subject)"},
    {console::kLightGrey, "# Path Received (Kill all received msgs)"},
    {console::kLightGrey, "# Path Switch <AKA> or <SYSOP> (Change <?> to the other)"},
    {console::kLightGrey, "# Path Truncate #Msgs_Left (Truncate to #Msgs_Left msgs)"},
    {console::kLightGrey, "# Path UserKill UserName (Kill all msgs to UserName)"},
};

// The command line as the program sees it: leading blanks gone, cut at the
// first CR or NUL, letters upper-cased. Trailing blanks stay.
std::string CleanCommandLine(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  return FoldCase(text);
}

void ShowBanner(State& state) {
  ShowMsg(state, " ");
  ShowMsg(state, " ");
  SetColor(state, console::kBlack, console::kLightCyan);
  ShowMsg(state, "-=-=TIDEMARK v1.6=-=-;");
  SetColor(state, console::kLightGrey, console::kBlack);
  ShowMsg(state, " ");
}

// Written straight to the console, so that a quiet run shows it too.
void ShowUsage(State& state, const std::string& commandLine) {
  if (commandLine.empty()) {
    WriteConsole(state, "No command line arguments passed.\n");
  } else {
    WriteConsole(state, "Error in argument(s) '" + commandLine + "'.\n");
  }
  WriteScreenLines(state.host, kUsage);
  SetColor(state, console::kLightRed, console::kBlack);
  WriteConsole(state, "          Aborting...");
  SetColor(state, console::kLightGrey, console::kBlack);
}

// A value beyond the 16-bit range is clamped to it, so it cannot overflow;
// the pack-all pass then treats anything outside 1 to 639 as 639.
int16_t ClampedInt16(double value) {
  value = std::clamp<double>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  return static_cast<int16_t>(value);
}

struct Option {
  std::string_view name;
  // value: the word from its third character on.
  void (*apply)(State& state, const std::string& value);
};

constexpr Option kOptions[] = {
    {"-F",
     [](State& state, const std::string& value) {
       state.controlFileName = value;
       ShowMsg(state, "Control File is " + value);
     }},
    {"-P",
     [](State& state, const std::string& value) {
       state.boardPath = WithTrailingBackslash(value);
       ShowMsg(state, "Message Base Directory is " + state.boardPath);
     }},
    {"-A",
     [](State& state, const std::string&) {
       state.packAll = 1;
       ShowMsg(state, "Packing to -H(ighest) message base");
     }},
    {"-S",
     [](State& state, const std::string&) {
       state.noLog = 1;
       ShowMsg(state, "No Log entries will be generated");
     }},
    {"-Q", [](State& state, const std::string&) { state.quiet = 1; }},
    {"-B",
     [](State& state, const std::string&) {
       state.deleteBackups = 1;
       ShowMsg(state, "Deleting backup files");
     }},
    {"-H",
     [](State& state, const std::string& value) {
       state.highestBoard = ClampedInt16(ReadWholeNumber(value));
       if (state.highestBoard > 0) {
         ShowMsg(state, "Highest base processed will be #" + Decimal(state.highestBoard));
       }
     }},
    {"-V",
     [](State& state, const std::string&) {
       state.verifyBeforePack = 1;
       ShowMsg(state, "Verifying deleted msgs present before packing");
     }},
    {"-Z", [](State&, const std::string&) {}},
};

void ApplyOption(State& state, const std::string& word) {
  if (word.size() < 2) return;
  std::string_view name = std::string_view(word).substr(0, 2);
  for (const Option& option : kOptions) {
    if (option.name == name) {
      option.apply(state, word.substr(2));
      return;
    }
  }
  ShowMsg(state, "Unknown option '" + word + "' ignored.");
}

}  // namespace

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const Option& option : kOptions) names.push_back(option.name);
  return names;
}

int16_t SplitWords(State& state, std::string_view text) {
  LocationMark mark(state, location::kSplitWords);
  for (std::string& word : state.commandWords) word.clear();
  state.wordCount = 0;
  bool inWord = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (state.wordCount == kCommandWordCount) break;
      ++state.wordCount;
      inWord = true;
    }
    state.commandWords[state.wordCount] += c;
  }
  return state.wordCount;
}

bool ReadCommandLine(State& state, std::string_view commandLine, bool workGiven) {
  LocationMark mark(state, location::kReadCommandLine);
  if (!ReadParamFile(state)) return false;
  const std::string line = CleanCommandLine(commandLine);
  if (!line.empty()) {
    state.highestBoard = 0;
    SplitWords(state, line);
  }
  if (state.commandWords[1] != "-Q") ShowBanner(state);
  if (line.empty()) {
    ShowUsage(state, line);
    return false;
  }
  for (int16_t i = 1; i <= state.wordCount; ++i) ApplyOption(state, state.commandWords[i]);
  ShowMsg(state, " ");
  if (state.controlFileName.empty() && !state.packAll && !workGiven) {
    ShowUsage(state, line);
    return false;
  }
  return true;
}

void WriteScreenLines(Host& host, std::span<const ScreenLine> lines) {
  for (const ScreenLine& line : lines) {
    if (line.color != console::kLightGrey) host.ConsoleColor(line.color, console::kBlack);
    host.ConsoleWrite(std::string(line.text) + "\n");
    if (line.color != console::kLightGrey) host.ConsoleColor(console::kLightGrey, console::kBlack);
  }
}

std::span<const ScreenLine> UsageTable() { return kUsage; }

std::string WithTrailingBackslash(std::string_view directory) {
  std::string result(directory);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

}  // namespace tidemark
