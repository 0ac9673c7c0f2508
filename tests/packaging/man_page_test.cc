// The man page documents exactly what the program accepts, and renders cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/packaging/shell_command.h"
#include "tests/support/binary_runner.h"

namespace tidemark::testing {
namespace {

// What the program accepts: every option letter (does a value follow it?) and
// every control-file command keyword (does its line need an argument word?).
const std::map<std::string, bool> kAcceptedOptions = {
    {"-A", false}, {"-B", false}, {"-F", true},  {"-H", true},  {"-P", true},
    {"-Q", false}, {"-S", false}, {"-V", false}, {"-Z", false},
};
const std::map<std::string, bool> kAcceptedCommands = {
    {"Pack", false},    {"Contents", true}, {"Received", false}, {"Date_Delete", true},
    {"Truncate", true}, {"All", false},     {"UserKill", true},  {"From", true},
    {"Both", true},     {"Switch", true},   {"Kill", true},
};

// Roff escapes as they show on the page; the rest of an escape is dropped.
const std::map<std::string, std::string> kSpecialCharacters = {
    {"aq", "'"}, {"dq", "\""}, {"bu", "*"}};

std::string WithoutEscapes(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      shown += text[i];
      continue;
    }
    char escape = text[++i];
    if (escape == 'f') {  // font change: \fB, \f(CW or \f[...]
      if (i + 1 < text.size() && text[i + 1] == '(') {
        i += 3;
      } else if (i + 1 < text.size() && text[i + 1] == '[') {
        i = text.find(']', i);
      } else {
        i += 1;
      }
    } else if (escape == '(' && i + 2 < text.size()) {
      auto special = kSpecialCharacters.find(std::string(text.substr(i + 1, 2)));
      if (special != kSpecialCharacters.end()) shown += special->second;
      i += 2;
    } else if (escape == 'e') {
      shown += '\\';
    } else if (escape != 'c' && escape != '&') {
      shown += escape;  // \- and "\ " show as the character itself
    }
  }
  return shown;
}

std::vector<std::string> MacroArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (text[i] == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) end = text.size();
      argument = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      std::size_t end = text.find(' ', i);
      if (end == std::string_view::npos) end = text.size();
      argument = text.substr(i, end - i);
      i = end;
    }
    arguments.push_back(argument);
  }
  return arguments;
}

// The text a man page line shows: a font macro's arguments (alternating
// macros such as .BI join them without blanks), or a text line as it is.
std::string ShownText(std::string_view line) {
  if (line.empty() || line[0] != '.') return WithoutEscapes(line);
  std::size_t nameEnd = line.find(' ');
  if (nameEnd == std::string_view::npos) return "";
  std::string_view name = line.substr(1, nameEnd - 1);
  bool alternating = name.size() == 2 && name.find_first_not_of("BIR") == std::string_view::npos;
  std::string shown;
  for (const std::string& argument : MacroArguments(line.substr(nameEnd + 1))) {
    if (!shown.empty() && !alternating) shown += ' ';
    shown += argument;
  }
  return WithoutEscapes(shown);
}

struct ManPage {
  std::map<std::string, std::vector<std::string>> tags;  // section -> .TP/.TQ tags
  std::map<std::string, std::string> text;               // section -> shown text
};

ManPage ReadManPage() {
  std::ifstream in(TIDEMARK_MANPAGE);
  EXPECT_TRUE(in.good()) << TIDEMARK_MANPAGE;
  ManPage page;
  std::string section;
  std::string line;
  bool nextIsTag = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH ", 0) == 0) {
      section = ShownText(line);
      continue;
    }
    if (line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0) {
      nextIsTag = true;
      continue;
    }
    std::string shown = ShownText(line);
    if (nextIsTag) page.tags[section].push_back(shown);
    nextIsTag = false;
    page.text[section] += shown + " ";
  }
  return page;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(ManPage, DocumentsEveryOptionWithItsValueSyntax) {
  ManPage page = ReadManPage();
  std::map<std::string, bool> documented;
  for (const std::string& tag : page.tags["OPTIONS"]) {
    ASSERT_GE(tag.size(), 2u) << tag;
    // "-Ffile": the value follows the letter directly.
    documented[tag.substr(0, 2)] = Words(tag).at(0).size() > 2;
  }
  EXPECT_EQ(documented, kAcceptedOptions);
  for (const auto& [option, takesValue] : kAcceptedOptions) {
    EXPECT_NE(page.text["SYNOPSIS"].find("[" + option), std::string::npos) << option;
  }
}

TEST(ManPage, DocumentsEveryLongOption) {
  ManPage page = ReadManPage();
  const std::vector<std::string> accepted = {"--dry-run", "--summary", "--restore=N", "--help", "--version"};
  EXPECT_EQ(page.tags["LONG OPTIONS"], accepted);
  for (const std::string& option : accepted) {
    EXPECT_NE(page.text["SYNOPSIS"].find(option), std::string::npos) << option;
    // What the program says of its long options names each one.
    TempDir dir;
    EXPECT_NE(RunTidemark(dir.path(), {"--help"}).out.find("\n" + option + " ["), std::string::npos) << option;
  }
}

TEST(ManPage, DocumentsEveryControlFileCommandWithItsSyntax) {
  ManPage page = ReadManPage();
  std::map<std::string, bool> documented;
  for (const std::string& tag : page.tags["CONTROL FILE COMMANDS"]) {
    std::vector<std::string> words = Words(tag);
    ASSERT_GE(words.size(), 3u) << tag;
    EXPECT_EQ(words[0], "board") << tag;
    EXPECT_EQ(words[1], "path") << tag;
    documented[words[2]] = words.size() > 3 && words[3][0] != '[';
  }
  EXPECT_EQ(documented, kAcceptedCommands);
}

TEST(ManPage, DocumentsFilesEnvironmentAndExitStatus) {
  ManPage page = ReadManPage();
  std::string files;
  for (const std::string& tag : page.tags["FILES"]) files += tag + "\n";
  for (const char* name : {"LUMAPARM.LUM\n", "control file\n", "phrase file\n", "MData.nnn\n", "MBase.nnn\n",
                           "MDnnn.BAK\n", "MBnnn.BAK\n", "LUMAUser.Log\n", "FernUser.Log\n", "log file\n"}) {
    EXPECT_NE(files.find(name), std::string::npos) << name;
  }
  std::string environment;
  for (const std::string& tag : page.tags["ENVIRONMENT"]) environment += tag + "\n";
  EXPECT_NE(environment.find("TIDEMARK_DRIVE_A to TIDEMARK_DRIVE_Z\n"), std::string::npos);
  EXPECT_NE(environment.find("NO_COLOR\n"), std::string::npos);
  EXPECT_EQ(page.tags["EXIT STATUS"], (std::vector<std::string>{"0", "1", "2", "128 + N"}));
  EXPECT_NE(page.text["DIAGNOSTICS"].find("Fatal Error # code...aborting..."), std::string::npos);
}

// The standard-error lines, as the program writes them with their variable parts named.
TEST(ManPage, DocumentsWhatStandardErrorSays) {
  ManPage page = ReadManPage();
  EXPECT_EQ(page.tags["WHEN SOMETHING GOES WRONG"],
            (std::vector<std::string>{
                "tidemark: cannot find control file name: reason (code)",
                "tidemark: drive X: is not mapped: set TIDEMARK_DRIVE_X to the directory that stands for X:",
                "tidemark: cannot find board directory path: path not found (76)",
                "tidemark: error in control-file line number: line",
                "tidemark: Board #board [path]: what happened",
                "tidemark: cannot operation file: reason (code)",
                "tidemark: unknown option 'option'; tidemark --help lists the options",
                "tidemark: stopped by signal N",
            }));
}

TEST(ManPage, RendersWithoutWarnings) {
  if (RunShell("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  TempDir capture;
  int status = RunShell("groff -man -ww -Tutf8 " + ShellQuoted(TIDEMARK_MANPAGE) + " >/dev/null 2>" +
                        ShellQuoted(capture / "warnings"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(capture.Read("warnings"), "");
}

}  // namespace
}  // namespace tidemark::testing
