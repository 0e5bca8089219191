// What the DOS layer reports, turned into ErrorCodes: critical errors by
// their fixed order of tests, refused reads and writes, and the sharing test.
#pragma once

#include <source_location>

#include "channels/error_codes.h"
#include "channels/runtime.h"
#include "dos/dos_services.h"

namespace hexscrib {

// A sharing or lock violation, by the extended error; a system older than
// version 3 has no extended error, so nothing is known to be one there.
bool IsSharingOrLockViolation(Runtime& runtime);

// The ErrorCode for a critical error. A write-protected disk resets the disk
// buffers on the way.
ErrorCode CriticalErrorCode(Runtime& runtime, const dos::Status& status);

// The ErrorCode for a refused read or write: on a character device 57; on a
// disk file 70 for a sharing or lock violation, 75 otherwise.
ErrorCode RefusedTransferCode(Runtime& runtime, bool character_device);

// Raises the failure for a failed read, write or close on a channel. A wait
// that the break key cut short acts on the break instead.
[[noreturn]] void RaiseTransferFailure(Runtime& runtime, const dos::Status& status,
                                       bool character_device,
                                       std::source_location where = std::source_location::current());

// Raises the critical error's code when the status is one; returns otherwise.
void RaiseIfCritical(Runtime& runtime, const dos::Status& status,
                     std::source_location where = std::source_location::current());

}  // namespace hexscrib
