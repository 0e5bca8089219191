// What a failed Linux call means in DOS terms: a refused call with its system
// and extended error codes, or a critical error.
#pragma once

#include <cstdint>

#include "dos/dos_services.h"

namespace dos {

struct DosReport {
  Status status;
  uint16_t extended_error = exterr::kNone;
};

// The call that failed: a few errno values mean different things to DOS
// depending on it.
enum class FailedCall : uint8_t { kOpen, kCreate, kRead, kWrite, kClose, kOther };

DosReport ReportForErrno(int error, FailedCall call, bool character_device);

}  // namespace dos
