// DOS error codes in words, for the lines that tell the operator what went wrong.
#pragma once

#include <string>

namespace tidemark {

// "access refused (75)"; a code without words of its own is "error (<code>)".
std::string ErrorInWords(int code);

}  // namespace tidemark
