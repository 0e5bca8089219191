// The error state and the way every failure travels: RaiseFailure abandons the
// failing step and continues at the current error destination, or ends the run
// with the fatal report where no destination can take the failure.
#pragma once

#include <cstdint>
#include <source_location>

#include "channels/error_codes.h"
#include "dos/dos_services.h"

namespace hexscrib {

enum class ErrorDestination : uint8_t { kNone, kProbeHandler, kErrorReport };

struct ErrorState {
  ErrorDestination destination = ErrorDestination::kNone;
  ErrorCode pending = err::kNone;
  bool inside_handler = false;
};

extern ErrorState error_state;

// Carries a delivered failure to the place in the run driver that stands for
// its destination. Nothing but that place catches it.
struct DeliveredFailure {
  ErrorDestination destination;
};

void SetErrorDestination(ErrorDestination destination);
[[noreturn]] void RaiseFailure(ErrorCode code,
                               std::source_location where = std::source_location::current());
// Clears the failure being handled; the run continues behind the handler.
void ResumeAt();
ErrorCode PendingErrorCode();

// The ErrorCode for a critical error, by the fixed order of tests. A
// write-protected disk resets the disk buffers on the way.
ErrorCode CriticalErrorCode(const dos::Status& status);

// The ErrorCode for a refused read or write: on a character device 57; on a
// disk file 70 for a sharing or lock violation, 75 otherwise.
ErrorCode RefusedTransferCode(bool character_device);

// Raises the failure for a failed read or write on a channel. A break status
// ends the run through the break instead.
[[noreturn]] void RaiseTransferFailure(const dos::Status& status, bool character_device,
                                       std::source_location where = std::source_location::current());

// The two four-digit groups of the fatal report for a failing place.
uint16_t SourceFileNumber(const char* file_name);

}  // namespace hexscrib
