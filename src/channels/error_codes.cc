// The ErrorCode table with the fatal report's texts.
#include "channels/error_codes.h"

namespace hexscrib {
namespace {

// Finds the text for a failure code by scanning a table of pairs from the top. The fatal report
// asks for it while it builds its message, so a lookup has to give something printable for
// whatever code arrives. A code without a row gets a fixed fallback text instead of a failure.
struct ErrorCodeRow {
  ErrorCode code;
  std::string_view text;
};

// The codes are distinct, so the order of rows does not affect a lookup. kNone and kBreak have no
// row.
constexpr ErrorCodeRow kErrorCodeTable[] = {
    {err::kIllegalFunctionCall, "Illegal function call"},
    {err::kOverflow, "Overflow"},
    {err::kOutOfMemory, "Out of memory"},
    {err::kOutOfStringSpace, "Out of string space"},
    {err::kDeviceTimeout, "Device timeout"},
    {err::kDeviceFault, "Device fault"},
    {err::kOutOfPaper, "Out of paper"},
    {err::kBadFileNameOrNumber, "Bad file name or number"},
    {err::kFileNotFound, "File not found"},
    {err::kBadFileMode, "Bad file mode"},
    {err::kFileAlreadyOpen, "File already open"},
    {err::kDeviceIoError, "Device I/O error"},
    {err::kDiskFull, "Disk full"},
    {err::kInputPastEnd, "Input past end of file"},
    {err::kBadRecordNumber, "Bad record number"},
    {err::kBadFileName, "Bad file name"},
    {err::kTooManyFiles, "Too many files"},
    {err::kDeviceUnavailable, "Device unavailable"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kDiskNotReady, "Disk not ready"},
    {err::kDiskMediaError, "Disk-media error"},
    {err::kPathFileAccessError, "Path/File access error"},
    {err::kPathNotFound, "Path not found"},
};

}  // namespace

std::string_view FatalReportText(ErrorCode code) {
  for (const ErrorCodeRow& row : kErrorCodeTable) {
    // The view stays valid after the return because it points at a string literal.
    if (row.code == code) return row.text;
  }
  return "Unprintable error";
}

}  // namespace hexscrib
