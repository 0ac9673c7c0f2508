// DOS error codes in words.
#include "core/error_words.h"

#include "dos/numbers.h"
#include "host/dos_errors.h"
#include "host/host.h"

namespace tidemark {

// Looks the code up in a fixed table and joins its words, the number and any host reason into one
// text. The number is printed even when no row matches, so a code without words can still be told
// apart.
std::string ErrorInWords(int code, int hostError) {
  struct Row {
    int code;
    const char* words;
  };
  static constexpr Row kWords[] = {
      {dos::kBadFileNumber, "file not open"},
      {dos::kFileNotFound, "file not found"},
      {dos::kDeviceIoError, "device I/O error"},
      {dos::kFileAlreadyExists, "file already exists"},
      {dos::kDiskFull, "disk full"},
      {dos::kInputPastEnd, "input past end of file"},
      {dos::kBadFileName, "bad file name"},
      {dos::kTooManyFiles, "too many open files"},
      {dos::kPermissionDenied, "permission denied"},
      {dos::kPathFileAccess, "access refused"},
      {dos::kPathNotFound, "path not found"},
  };
  const char* words = "error";
  for (const Row& row : kWords) {
    if (row.code == code) words = row.words;
  }
  // With hostError at 0 the parentheses hold the code alone, and ErrnoName is not called.
  const std::string reason = hostError != 0 ? ", " + ErrnoName(hostError) : "";
  return std::string(words) + " (" + Decimal(code) + reason + ")";
}

}  // namespace tidemark
