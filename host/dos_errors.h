// The one mapping from host errno values to the DOS codes the program knows,
// and the errno's own name for the operator's lines.
#pragma once

#include <string>

namespace tidemark {

// ENOENT gives 53 here; a caller that finds the directory missing as well reports 76.
int DosCodeForErrno(int error);

// "EACCES"; an errno without a name here is "errno <n>".
std::string ErrnoName(int error);

}  // namespace tidemark
