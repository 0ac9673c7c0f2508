/*
 * Looks up a host errno in one constant table and gives back either the DOS code the program acts
 * on or a printable name. Both public functions search through Find, so a row supplies the code
 * and the name together, and each function has its own fallback for a value without a row.
 */
#include "host/dos_errors.h"

#include <cerrno>

#include "host/host.h"

namespace tidemark {
namespace {

struct Row {
  int error;
  int code;
  const char* name;
};

// Find takes the first match, so a second row for the same errno value would never be reached. A
// kDeviceIoError row gives the same code as having no row and only adds the name.
constexpr Row kTable[] = {
    {ENOENT, dos::kFileNotFound, "ENOENT"},
    {ENOTDIR, dos::kPathNotFound, "ENOTDIR"},
    {EEXIST, dos::kFileAlreadyExists, "EEXIST"},
    {EINVAL, dos::kBadFileName, "EINVAL"},
    {ENAMETOOLONG, dos::kBadFileName, "ENAMETOOLONG"},
    {EACCES, dos::kPathFileAccess, "EACCES"},
    {EPERM, dos::kPathFileAccess, "EPERM"},
    {EROFS, dos::kPathFileAccess, "EROFS"},
    {EISDIR, dos::kPathFileAccess, "EISDIR"},
    {ENOSPC, dos::kDiskFull, "ENOSPC"},
    {EDQUOT, dos::kDiskFull, "EDQUOT"},
    {EFBIG, dos::kDiskFull, "EFBIG"},  // past the file-size limit
    {EIO, dos::kDeviceIoError, "EIO"},
    {EMFILE, dos::kTooManyFiles, "EMFILE"},
    {ENFILE, dos::kTooManyFiles, "ENFILE"},
    {EBADF, dos::kBadFileNumber, "EBADF"},
    // Failures DOS had no code for: 57, as any errno not named here; the name says what it was.
    {EBUSY, dos::kDeviceIoError, "EBUSY"},
    {ELOOP, dos::kDeviceIoError, "ELOOP"},
    {EXDEV, dos::kDeviceIoError, "EXDEV"},
    {ENOMEM, dos::kDeviceIoError, "ENOMEM"},
    {ETXTBSY, dos::kDeviceIoError, "ETXTBSY"},
    {ESTALE, dos::kDeviceIoError, "ESTALE"},
    {EOVERFLOW, dos::kDeviceIoError, "EOVERFLOW"},
    {ENXIO, dos::kDeviceIoError, "ENXIO"},
    {ENODEV, dos::kDeviceIoError, "ENODEV"},
    {ENOTEMPTY, dos::kDeviceIoError, "ENOTEMPTY"},
    {EAGAIN, dos::kDeviceIoError, "EAGAIN"},
    {EINTR, dos::kDeviceIoError, "EINTR"},
    {ENOLCK, dos::kDeviceIoError, "ENOLCK"},
    {ENOTSUP, dos::kDeviceIoError, "ENOTSUP"},
};

const Row* Find(int error) {
  for (const Row& row : kTable) {
    if (row.error == error) return &row;
  }
  return nullptr;
}

}  // namespace

int DosCodeForErrno(int error) {
  const Row* row = Find(error);
  // Zero has no row either, so it yields kDeviceIoError rather than success; call this only after
  // a failure.
  return row ? row->code : dos::kDeviceIoError;
}

std::string ErrnoName(int error) {
  const Row* row = Find(error);
  // For example, 9999 has no row and gives "errno 9999".
  return row ? row->name : "errno " + std::to_string(error);
}

}  // namespace tidemark
