// DOS name rules: case folding, valid names, 8.3 and wildcards.
#include "dos/dos_names.h"

#include <array>

namespace tidemark {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as control bytes.
constexpr bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

// By byte, as a table: every name of a listing is tried against it, some more than once.
constexpr auto kAllowedInFileName = [] {
  std::array<bool, 256> allowed{};
  for (int c = 0; c < 256; ++c) allowed[static_cast<std::size_t>(c)] = !IsControl(static_cast<char>(c));
  // The point is in this list because callers split a name at its first point before testing the
  // parts. "A.B.C" therefore fails: its extension part is "B.C".
  for (char c : std::string_view(" \"*+,./:;<=>?[\\]|")) allowed[static_cast<unsigned char>(c)] = false;
  return allowed;
}();

bool AllowedInFileName(char c) { return kAllowedInFileName[static_cast<unsigned char>(c)]; }

bool AllAllowed(std::string_view part) {
  for (char c : part) {
    if (!AllowedInFileName(c)) return false;
  }
  return true;
}

// Glob match of one part (name or extension) without case.
bool MatchesPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  // starAt is the last "*" met and resumeAt the text position up to which that star has swallowed
  // characters; npos means there is no star to fall back on.
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(text[t]))) {
      ++p;
      ++t;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the last star takes one character more and matching restarts behind it.
      // "*AB" on "AAB" first pairs A with A, fails on B against A, then resumes at the second A
      // and succeeds. Earlier stars need no retry, since the last one can absorb any further text.
      p = starAt + 1;
      t = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view ExtensionPart(std::string_view name) {
  std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string_view BasePart(std::string_view name) { return name.substr(0, name.find('.')); }

std::string_view DirectoryOfPath(std::string_view path) {
  const std::size_t end = path.find_last_of("\\:");
  return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  FoldCaseInto(text, folded);
  return folded;
}

void FoldCaseInto(std::string_view text, std::string& folded) {
  folded.assign(text);
  for (char& c : folded) c = Upper(c);
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool IsValidDosName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Blanks, points, colons and backslashes pass, so a whole path can be tested, not just a bare
    // file name.
    if (IsControl(c) || std::string_view("*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool FitsEightThree(std::string_view name) {
  std::string_view base = BasePart(name);
  if (base.empty() || base.size() > 8 || !AllAllowed(base)) return false;
  // Equal sizes mean there is no point at all. "NAME." gets past this line and is refused below
  // for its empty extension.
  if (base.size() == name.size()) return true;
  std::string_view extension = ExtensionPart(name);
  return !extension.empty() && extension.size() <= 3 && AllAllowed(extension);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  // A pattern without a point has an empty extension part, so "*" matches "README" but not
  // "README.TXT", while "*.*" matches both.
  return MatchesPart(BasePart(pattern), BasePart(name)) &&
         MatchesPart(ExtensionPart(pattern), ExtensionPart(name));
}

bool FoundBySearch(std::string_view pattern, std::string_view name) {
  return FitsEightThree(name) && MatchesDosPattern(pattern, name);
}

}  // namespace tidemark
