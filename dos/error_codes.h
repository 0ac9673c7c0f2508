// The DOS error codes the program knows; 0 is success.
#pragma once

namespace tidemark::dos {

inline constexpr int kOk = 0;
inline constexpr int kIllegalFunctionCall = 5;  // a call the file system does not offer (hard links)
inline constexpr int kBadFileNumber = 52;  // operation on a file that is not open
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;  // a lock another run holds
inline constexpr int kPathFileAccess = 75;  // read-only file, directory where a file is wanted
inline constexpr int kPathNotFound = 76;    // missing directory or unmapped drive

}  // namespace tidemark::dos
