// DOS error codes in words, for the lines that tell the operator what went wrong.
#pragma once

#include <string>

namespace tidemark {

// "access refused (75)"; a code without words of its own is "error (<code>)".
// With the host's own reason behind it (an errno): "access refused (75, EACCES)".
std::string ErrorInWords(int code, int hostError = 0);

}  // namespace tidemark
