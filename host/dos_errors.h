// The one mapping from host errno values to the DOS codes the program knows.
#pragma once

namespace tidemark {

// ENOENT gives 53 here; a caller that finds the directory missing as well reports 76.
int DosCodeForErrno(int error);

}  // namespace tidemark
