// DOS name rules shared by the real and the fake host: case folding, valid
// names, the 8.3 form and wildcard matching.
#pragma once

#include <string>
#include <string_view>

namespace tidemark {

// Upper-cases ASCII letters; DOS compared names this way, whatever the locale.
std::string FoldCase(std::string_view text);
// The same into a buffer the caller keeps, for loops that fold a text per record.
void FoldCaseInto(std::string_view text, std::string& folded);

// True when a name or pattern holds "*" or "?".
bool HasWildcard(std::string_view name);

// False for an empty name and for names with characters DOS refuses in a path
// ("*?\"<>|" and control bytes); such a path is "bad file name" (64).
bool IsValidDosName(std::string_view name);

// 1 to 8 characters, optionally a point and 1 to 3 more, all of them allowed in DOS file names.
bool FitsEightThree(std::string_view name);

// The name part of a file name or pattern: all before the first point.
std::string_view BasePart(std::string_view name);
// The directory part of a DOS path, with its backslash or drive colon; empty
// for a bare name.
std::string_view DirectoryOfPath(std::string_view path);

// The pattern's name and extension parts are matched separately, without case;
// "*" matches any run within its part and "?" any one character.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);
// What a directory search for the pattern finds: an 8.3 name that it matches.
bool FoundBySearch(std::string_view pattern, std::string_view name);

}  // namespace tidemark
