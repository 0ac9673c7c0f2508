// The man page documents exactly what the program accepts, and renders cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/command_line.h"
#include "run/command_table.h"
#include "tests/packaging/shell_command.h"
#include "tests/support/binary_runner.h"

namespace tidemark::testing {
namespace {

// Roff escapes as they show on the page; the rest of an escape is dropped.
const std::map<std::string, std::string> kSpecialCharacters = {
    {"aq", "'"}, {"dq", "\""}, {"bu", "*"}};

// One pass from left to right, in which a backslash consumes the characters that belong to it. For
// example \fB\-F\fR gives "-F": both font changes vanish and \- leaves its dash.
std::string WithoutEscapes(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      shown += text[i];
      continue;
    }
    // From here i stands on the escape's letter. Each branch must leave it on the last character
    // of the escape, because the loop's own increment then steps past it.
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
      // A two-letter name that is not in the table adds nothing to the result, but its letters are
      // still skipped.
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

// Splits at blanks, except that a quoted argument stays whole and loses its quotes: -F "control
// file" gives two arguments, -F and control file. Escapes are left in place for the caller to
// remove.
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
      // An unclosed quote runs to the end of the line; i then lands past the end, which stops the
      // loop.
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
  // Only a leading dot marks a macro here; any other line is shown whole.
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
  // Escapes go last, after the split: a \(dq turned into a real quote any earlier would be taken
  // as the start of a quoted argument.
  return WithoutEscapes(shown);
}

// Both maps are keyed by the heading as shown, without quotes or escapes. Looking up a section the
// page lacks with [] gives an empty entry, so the comparison fails instead of crashing.
struct ManPage {
  std::map<std::string, std::vector<std::string>> tags;  // section -> .TP/.TQ tags
  std::map<std::string, std::string> text;               // section -> shown text
};

// Reads the page's source, not its rendering, so the tests built on it do not need groff. The flag
// nextIsTag carries the meaning of a .TP or .TQ line over to the line after it.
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
    // A prefix match, so that a macro with an indent argument, such as .TP 8, counts as well.
    if (line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0) {
      nextIsTag = true;
      continue;
    }
    std::string shown = ShownText(line);
    // The tag line is recorded as a tag and also joins the section's text below. The flag is
    // cleared after this one line, so the description that follows is not taken for more tags.
    if (nextIsTag) page.tags[section].push_back(shown);
    nextIsTag = false;
    // The blank joins source lines, so a phrase broken across two of them can still be found as
    // one string.
    page.text[section] += shown + " ";
  }
  return page;
}

// Runs of blanks count as one separator, so no word is ever empty and callers may read its first
// character.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The page as groff renders it for a terminal: plain text, lines as long as they come, no hyphenation.
// Sections by their headings, each with its lines.
std::map<std::string, std::vector<std::string>> RenderedSections() {
  // An expectation, because gtest's ASSERT macros need a function that returns void. A failure is
  // recorded and the function still returns whatever sections it could read.
  EXPECT_EQ(RunShell("command -v groff >/dev/null 2>&1"), 0) << "groff is not installed (tools/setup.sh installs it)";
  TempDir capture;
  // The callers compare the beginnings of lines and whole words, so terminal styling inside a word
  // or a form split over two lines would break them.
  EXPECT_EQ(RunShell("groff -man -Tutf8 -P-cbou -rLL=250n -rHY=0 " + ShellQuoted(TIDEMARK_MANPAGE) + " >" +
                     ShellQuoted(capture / "page")),
            0);
  std::map<std::string, std::vector<std::string>> sections;
  std::istringstream page(capture.Read("page"));
  std::string section;
  for (std::string line; std::getline(page, line);) {
    // Headings start in the first column and body text is indented; an empty line belongs to the
    // section it stands in.
    if (!line.empty() && line[0] != ' ') {
      section = line;
    } else {
      sections[section].push_back(line);
    }
  }
  return sections;
}

// The words of the synopsis lines, brackets and bars dropped: "-Ffile", "--dry-run", ...
std::vector<std::string> SynopsisWords(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    for (std::string word : Words(line)) {
      // Only brackets are removed from a word. Bars disappear because they do not begin with a
      // dash, so "[-A | -B]" gives -A and -B.
      std::erase_if(word, [](char c) { return c == '[' || c == ']'; });
      if (word.starts_with("-")) words.push_back(word);
    }
  }
  return words;
}

// An option that takes a value is one whose line on the usage screen speaks of its <arg>.
bool UsageGivesAValue(std::string_view option) {
  for (const ScreenLine& line : UsageTable()) {
    // The added blank makes the match cover the whole option name. An option without such a line
    // counts as taking no value.
    if (std::string_view(line.text).starts_with(std::string(option) + " ")) {
      return std::string_view(line.text).find("<arg>") != std::string_view::npos;
    }
  }
  return false;
}

TEST(ManPage, ShowsEveryOptionOfTheProgramWithItsValueSyntax) {
  auto sections = RenderedSections();
  std::map<std::string, std::string> synopsis;  // "-F" -> "-Ffile"
  for (const std::string& word : SynopsisWords(sections["SYNOPSIS"])) {
    // The first two characters are the option and the rest is the name of its value, so a form
    // longer than two characters claims to take one.
    if (!word.starts_with("--")) synopsis[word.substr(0, 2)] = word;
  }
  std::map<std::string, std::string> expected;
  for (std::string_view option : OptionNames()) expected[std::string(option)] = std::string(option);
  for (auto& [option, form] : synopsis) {
    // Asserted for each form first; after that, equal sizes are enough to prove that no option of
    // the program is absent from the synopsis.
    ASSERT_TRUE(expected.count(option)) << form << " is shown but the program has no such option";
    EXPECT_EQ(form.size() > 2, UsageGivesAValue(option)) << form;
  }
  EXPECT_EQ(synopsis.size(), expected.size());
  // Each one described under OPTIONS, in the form the synopsis shows.
  for (const auto& [option, form] : synopsis) {
    const auto& lines = sections["OPTIONS"];
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      // Seven blanks are the body indent. The form must be followed by a blank or the line's end,
      // so that "-F" is not satisfied by a line for "-Ffile".
      return line.starts_with("       " + form) && (line.size() == 7 + form.size() || line[7 + form.size()] == ' ');
    })) << form;
  }
}

TEST(ManPage, ShowsEveryLongOptionTheHelpScreenNames) {
  auto sections = RenderedSections();
  std::vector<std::string> shown;
  for (const std::string& word : SynopsisWords(sections["SYNOPSIS"])) {
    if (word.starts_with("--")) shown.push_back(word);
  }
  TempDir dir;
  std::vector<std::string> named;
  std::istringstream help(RunTidemark(dir.path(), {"--help"}).out);
  for (std::string line; std::getline(help, line);) {
    // A line without a blank is taken whole, since substr accepts npos as a length.
    if (line.starts_with("--")) named.push_back(line.substr(0, line.find(' ')));
  }
  // Two empty lists would compare equal, so a help screen that names nothing has to fail here.
  ASSERT_FALSE(named.empty());
  // Sorting makes the order irrelevant, but an option listed twice on one side only still fails.
  std::sort(shown.begin(), shown.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(shown, named);
}

TEST(ManPage, ShowsEveryControlFileCommandOfTheProgramWithItsSyntax) {
  auto sections = RenderedSections();
  std::map<char, bool> shown;  // letter -> a word must follow the command
  for (const std::string& line : sections["CONTROL FILE COMMANDS"]) {
    // Only syntax lines begin this way; the prose of the section is passed over.
    if (!line.starts_with("       board path ")) continue;
    const std::vector<std::string> words = Words(line);
    ASSERT_GE(words.size(), 3u) << line;
    // The third word is the command, known by its first letter in upper case. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(words[2][0])));
    // Checked before the assignment, which would silently replace the earlier entry.
    EXPECT_FALSE(shown.count(letter)) << "two commands of the letter " << letter;
    // A bracketed fourth word is optional, so "board path Name [n]" gives false, as does a line of
    // three words, while "board path Name n" gives true.
    shown[letter] = words.size() > 3 && words[3][0] != '[';
  }
  std::map<char, bool> table;
  for (const CommandSyntax& row : CommandSyntaxes()) table[row.letter] = row.needsArgument;
  // Comparing whole maps catches a command on one side only, as well as a disagreement about its
  // argument.
  EXPECT_EQ(shown, table);
}

TEST(ManPage, DocumentsFilesEnvironmentAndExitStatus) {
  ManPage page = ReadManPage();
  std::string files;
  // The newline after each tag lets a search pin the end of a name, so "MData.nnn" followed by
  // more text does not match. Extra tags are allowed here, unlike in the exit status list below.
  for (const std::string& tag : page.tags["FILES"]) files += tag + "\n";
  for (const char* name : {"LUMAPARM.LUM\n", "control file\n", "phrase file\n", "MData.nnn\n", "MBase.nnn\n",
                           "MDnnn.BAK\n", "MBnnn.BAK\n", "MUnnn.BAK\n", "LUMAUser.Log\n", "FernUser.Log\n", "log file\n"}) {
    EXPECT_NE(files.find(name), std::string::npos) << name;
  }
  std::string environment;
  for (const std::string& tag : page.tags["ENVIRONMENT"]) environment += tag + "\n";
  EXPECT_NE(environment.find("TIDEMARK_DRIVE_A to TIDEMARK_DRIVE_Z\n"), std::string::npos);
  EXPECT_NE(environment.find("NO_COLOR\n"), std::string::npos);
  EXPECT_NE(environment.find("TERM\n"), std::string::npos);
  EXPECT_EQ(page.tags["EXIT STATUS"], (std::vector<std::string>{"0", "1", "2", "3", "128 + N"}));
  EXPECT_NE(page.text["DIAGNOSTICS"].find("Fatal Error # code...aborting..."), std::string::npos);
}

// The standard-error lines, as the program writes them with their variable parts named.
TEST(ManPage, DocumentsWhatStandardErrorSays) {
  ManPage page = ReadManPage();
  // The whole list is compared, so wording, order and number must all agree; a changed diagnostic
  // tag on the page needs the same change here.
  EXPECT_EQ(page.tags["WHEN SOMETHING GOES WRONG"],
            (std::vector<std::string>{
                "tidemark: cannot find LUMAPARM.LUM in the working directory directory: file not found (53)",
                "tidemark: argument error in 'word': the control file's name follows the letter directly, as in "
                "-Fname; tidemark --help lists the options",
                "tidemark: argument error: nothing to do: give -F and a control file, or -A; tidemark --help lists "
                "the options",
                "tidemark: unknown option 'option' ignored; tidemark --help lists the options",
                "tidemark: unknown option 'option'; tidemark --help lists the options",
                "tidemark: cannot find control file name (host path): reason (code)",
                "tidemark: drive X: is not mapped: set TIDEMARK_DRIVE_X to the directory that stands for X:",
                "tidemark: cannot find board directory path (host path): path not found (76)",
                "tidemark: error in control-file line number: reason: line",
                "tidemark: Board #board [path]: Contents not run: cannot open phrase file name (host path): reason "
                "(code)",
                "tidemark: cannot write the log name (host path): reason (code); its entries are lost",
                "tidemark: Board #board [path]: what happened",
                "tidemark: Board #board [path]: message #n from name, subject \"subject\", dropped: reason; it stays "
                "in pathMDnnn.BAK and pathMBnnn.BAK, kept even under -B",
                "tidemark: cannot operation file: reason (code)",
                "tidemark: stopped by signal N",
            }));
}

TEST(ManPage, RendersWithoutWarnings) {
  // This test is skipped without groff, whereas the tests that use RenderedSections fail.
  if (RunShell("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  TempDir capture;
  // The rendered page is thrown away and only standard error is kept. It is checked besides the
  // status, because groff can warn and still exit with 0.
  int status = RunShell("groff -man -ww -Tutf8 " + ShellQuoted(TIDEMARK_MANPAGE) + " >/dev/null 2>" +
                        ShellQuoted(capture / "warnings"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(capture.Read("warnings"), "");
}

}  // namespace
}  // namespace tidemark::testing
