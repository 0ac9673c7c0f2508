#include "host/dos_errors.h"

#include <cerrno>

#include "host/host.h"

namespace tidemark {

int DosCodeForErrno(int error) {
  struct Row {
    int error;
    int code;
  };
  static constexpr Row kTable[] = {
      {ENOENT, dos::kFileNotFound},    {ENOTDIR, dos::kPathNotFound},
      {EEXIST, dos::kFileAlreadyExists}, {EINVAL, dos::kBadFileName},
      {ENAMETOOLONG, dos::kBadFileName}, {EACCES, dos::kPathFileAccess},
      {EPERM, dos::kPathFileAccess},   {EROFS, dos::kPathFileAccess},
      {EISDIR, dos::kPathFileAccess},  {ENOSPC, dos::kDiskFull},
      {EDQUOT, dos::kDiskFull},        {EFBIG, dos::kDiskFull},  // past the file-size limit
      {EIO, dos::kDeviceIoError},      {EMFILE, dos::kTooManyFiles},
      {ENFILE, dos::kTooManyFiles},    {EBADF, dos::kBadFileNumber},
  };
  for (const Row& row : kTable) {
    if (row.error == error) return row.code;
  }
  return dos::kDeviceIoError;
}

}  // namespace tidemark
