/*
 * Escapes text byte by byte into printable ASCII, with an optional pair of quotes around the
 * result. No state is kept between calls, and multi-byte characters come out as one escape per
 * byte.
 */
#include "dos/visible_text.h"

namespace tidemark {

std::string VisibleText(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string visible;
  visible.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\' || byte == '"') {
      visible += '\\';
      visible += c;
    } else if (byte >= 32 && byte <= 126) {
      visible += c;
    } else {
      visible += "\\x";
      visible += kHexDigits[byte >> 4];
      visible += kHexDigits[byte & 15];
    }
  }
  return visible;
}

std::string QuotedVisibleText(std::string_view text) { return '"' + VisibleText(text) + '"'; }

}  // namespace tidemark
