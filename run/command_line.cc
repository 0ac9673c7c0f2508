// The command line: options, banner and usage screen.
#include "run/command_line.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "core/error_trap.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "dos/console.h"
#include "run/param_file.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

// Turns the typed command line into settings in State and decides whether there is anything to
// run. ReadCommandLine reads the parameter file, splits the line twice, as typed and upper-cased,
// and hands the words in pairs to ApplyOption, which looks them up in kOptions. If that leaves no
// control file, no pack-all and no restore, NothingToDo words the reason and ShowUsage prints it
// with this table. SplitWords and WithTrailingSeparator also serve the control-file lines, so a
// change to either reaches both inputs.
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

// The command line as typed: leading blanks gone, cut at the first CR or
// NUL. Trailing blanks stay. The program sees it with letters upper-cased.
std::string TypedCommandLine(std::string_view text) {
  // For a line of blanks only the search gives npos; the min turns that into the full size, so the
  // result is empty and the cut stays within the text.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  // The length 2 is given because a plain literal would end at its NUL and only the CR would be
  // looked for.
  return std::string(text.substr(0, text.find_first_of(std::string_view("\r\0", 2))));
}

using Words = std::array<std::string, kCommandWordCount + 1>;

// The words of a text, 1 to 10, split at blanks and tabs; count gets how many.
Words WordsOf(std::string_view text, int16_t& count) {
  // Slot 0 stays empty, since count goes up before the first letter is stored; words that are
  // absent are empty strings.
  Words words;
  count = 0;
  bool inWord = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) {
      // An eleventh word ends the split, and the rest of the text is dropped without a message.
      if (count == kCommandWordCount) break;
      ++count;
      inWord = true;
    }
    words[count] += c;
  }
  return words;
}

void ShowBanner(State& state) {
  ShowMsg(state, " ");
  ShowMsg(state, " ");
  SetColor(state, console::kBlack, console::kLightCyan);
  ShowMsg(state, "-=-=TIDEMARK v1.6=-=-;");
  SetColor(state, console::kLightGrey, console::kBlack);
  ShowMsg(state, " ");
}

// Written straight to the console, so that a quiet run shows it too; the
// reason goes to standard error.
void ShowUsage(State& state, const std::string& commandLine, const std::string& why) {
  if (commandLine.empty()) {
    WriteConsole(state, "No command line arguments passed.\n");
  } else {
    WriteConsole(state, "Error in argument(s) '" + commandLine + "'.\n");
  }
  WarnOperator(state, why + "; tidemark --help lists the options");
  WriteScreenLines(state.host.console, kUsage);
  SetColor(state, console::kLightRed, console::kBlack);
  WriteConsole(state, "          Aborting...");
  SetColor(state, console::kLightGrey, console::kBlack);
}

// A value beyond the 16-bit range is clamped to it, so it cannot overflow;
// the pack-all pass then treats anything outside 1 to 639 as 639.
int16_t ClampedInt16(double value) {
  // The clamp has to come before the cast, because converting a double outside the target's range
  // is undefined. 70000 becomes 32767 and -40000 becomes -32768.
  value = std::clamp<double>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  return static_cast<int16_t>(value);
}

// One row of the option table; the lambdas capture nothing, so they convert to this plain function
// pointer and the table can be constexpr.
struct Option {
  std::string_view name;
  // value: the word from its third character on; typed: the same as typed, before upper-casing.
  void (*apply)(State& state, const std::string& value, const std::string& typed);
};

// A path written with slashes only is the host's own.
bool IsHostPath(std::string_view path) {
  // A path that mixes both separators, or has none, counts as a DOS path.
  return path.find('/') != std::string_view::npos && path.find('\\') == std::string_view::npos;
}

// A host path is kept as typed; a DOS path reads upper-cased, as on DOS.
std::string BoardPathOption(const std::string& value, const std::string& typed) {
  // Typed /srv/bulls gives /srv/bulls/ with its case kept, while c:\bulls gives C:\BULLS\.
  return WithTrailingSeparator(IsHostPath(typed) ? typed : value);
}

// Names are matched in upper case and by two characters, so a new row needs a two-character name
// with a capital letter. -Z is accepted and changes nothing.
constexpr Option kOptions[] = {
    {"-F",
     [](State& state, const std::string& value, const std::string&) {
       state.controlFileName = value;
       ShowMsg(state, "Control File is " + value);
     }},
    {"-P",
     [](State& state, const std::string& value, const std::string& typed) {
       state.boardPath = BoardPathOption(value, typed);
       ShowMsg(state, "Message Base Directory is " + state.boardPath);
     }},
    {"-A",
     [](State& state, const std::string&, const std::string&) {
       state.packAll = 1;
       ShowMsg(state, "Packing to -H(ighest) message base");
     }},
    {"-S",
     [](State& state, const std::string&, const std::string&) {
       state.noLog = 1;
       ShowMsg(state, "No Log entries will be generated");
     }},
    {"-Q", [](State& state, const std::string&, const std::string&) { state.quiet = 1; }},
    {"-B",
     [](State& state, const std::string&, const std::string&) {
       state.deleteBackups = 1;
       ShowMsg(state, "Deleting backup files");
     }},
    {"-H",
     [](State& state, const std::string& value, const std::string&) {
       state.highestBoard = ClampedInt16(ReadWholeNumber(value));
       if (state.highestBoard > 0) {
         ShowMsg(state, "Highest base processed will be #" + Decimal(state.highestBoard));
       }
     }},
    {"-V",
     [](State& state, const std::string&, const std::string&) {
       state.verifyBeforePack = 1;
       ShowMsg(state, "Verifying deleted msgs present before packing");
     }},
    {"-Z", [](State&, const std::string&, const std::string&) {}},
};

void ApplyOption(State& state, const std::string& word, const std::string& typed) {
  if (word.size() < 2) return;
  std::string_view name = std::string_view(word).substr(0, 2);
  for (const Option& option : kOptions) {
    if (option.name == name) {
      // The value is whatever follows the letter in the same word: -PC:\BULLS passes C:\BULLS, and
      // a lone -F passes an empty name.
      option.apply(state, word.substr(2), typed.substr(2));
      return;
    }
  }
  ShowMsg(state, "Unknown option '" + word + "' ignored.");
  Problem ignored;
  ignored.reason = "unknown option";
  ignored.line = "unknown option '" + typed + "' ignored; tidemark --help lists the options";
  RecordProblem(state, std::move(ignored));
}

// Why the command line gives nothing to do, naming the word at fault: a
// value typed apart from its letter is the usual slip.
std::string NothingToDo(const Words& typed, int16_t wordCount) {
  // For "-f nightly.ctl" the first word set an empty name and the second was reported as unknown;
  // the loop finds the lone -f and suggests -Fnightly.ctl. With no word after it, a sample name is
  // used. A word count of 0 skips the loop and gives the general reason.
  for (int16_t i = 1; i <= wordCount; ++i) {
    if (FoldCase(typed[i]) != "-F") continue;
    const std::string example = i < wordCount ? typed[i + 1] : std::string("nightly.ctl");
    return "argument error in '" + typed[i] + "': the control file's name follows the letter directly, as in -F" +
           example;
  }
  return "argument error: nothing to do: give -F and a control file, or -A";
}

}  // namespace

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const Option& option : kOptions) names.push_back(option.name);
  return names;
}

int16_t SplitWords(State& state, std::string_view text) {
  LocationMark mark(state, location::kSplitWords);
  // All the words are replaced at once, so nothing of a longer earlier line is left behind a
  // shorter one. The command line's own words are lost when a control line is split, so the
  // options must be applied before that.
  state.commandWords = WordsOf(text, state.wordCount);
  return state.wordCount;
}

bool ReadCommandLine(State& state, std::string_view commandLine) {
  LocationMark mark(state, location::kReadCommandLine);
  if (!ReadParamFile(state)) return false;
  const std::string typedLine = TypedCommandLine(commandLine);
  const std::string line = FoldCase(typedLine);
  int16_t typedCount = 0;
  const Words typed = WordsOf(typedLine, typedCount);
  if (!line.empty()) {
    // Any typed line drops the highest board set until now, so only a -H on this line can set it
    // again; with 0 the pack-all pass goes up to 639.
    state.highestBoard = 0;
    SplitWords(state, line);
  }
  // The banner comes before the options are applied, so only a first word that is exactly -Q holds
  // it back; a later -Q comes too late for it.
  if (state.commandWords[1] != "-Q") ShowBanner(state);
  if (line.empty()) {
    ShowUsage(state, line, NothingToDo(typed, 0));
    return false;
  }
  // Both splits come from the same line and differ only in case, so word i of one matches word i
  // of the other. Options apply from left to right, and a repeated one overwrites the earlier
  // value.
  for (int16_t i = 1; i <= state.wordCount; ++i) ApplyOption(state, state.commandWords[i], typed[i]);
  ShowMsg(state, " ");
  if (state.controlFileName.empty() && !state.packAll && !state.options.restore) {
    ShowUsage(state, line, NothingToDo(typed, state.wordCount));
    return false;
  }
  return true;
}

void WriteScreenLines(Console& console, std::span<const ScreenLine> lines) {
  for (const ScreenLine& line : lines) {
    // Light grey lines set no colour and rely on the console being light grey on black already;
    // the other lines put that back after themselves.
    if (line.color != console::kLightGrey) console.SetColor(line.color, console::kBlack);
    console.Write(std::string(line.text) + "\n");
    if (line.color != console::kLightGrey) console.SetColor(console::kLightGrey, console::kBlack);
  }
}

std::span<const ScreenLine> UsageTable() { return kUsage; }

std::string WithTrailingSeparator(std::string_view directory) {
  std::string result(directory);
  // An empty path means the current directory; a separator added to it would name the root
  // instead.
  if (result.empty() || result.back() == '\\' || result.back() == '/') return result;
  result += IsHostPath(result) ? '/' : '\\';
  return result;
}

}  // namespace tidemark
