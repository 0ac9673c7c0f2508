// Text that came from a file written by others (a header field, a file name),
// put in a form a terminal shows as it stands and cannot be driven by.
#pragma once

#include <string>
#include <string_view>

namespace tidemark {

// Printable ASCII is kept; a backslash or a double quote gets a backslash in
// front, so the form reads back unambiguously; every other byte (control
// bytes, escape sequences, bytes above 126) is written as \xHH.
std::string VisibleText(std::string_view text);
// The same between double quotes.
std::string QuotedVisibleText(std::string_view text);

}  // namespace tidemark
