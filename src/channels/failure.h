// How every failure travels: RaiseFailure abandons the failing step and
// continues at the current error destination, or, where no destination can
// take it, ends the run with the fatal report.
#pragma once

#include <cstdint>
#include <source_location>

#include "channels/error_codes.h"
#include "channels/runtime.h"

namespace hexscrib {

// Carries a delivered failure to the place in the run driver that stands for
// its destination. Nothing but that place catches it.
struct DeliveredFailure {
  ErrorDestination destination;
};

// A failure that no destination can take. It travels to the end of the run,
// which shows the fatal report for it and closes what is still open; the
// code stays pending.
struct UndeliverableFailure {
  ErrorCode code;
  std::source_location where;
};

void SetErrorDestination(Runtime& runtime, ErrorDestination destination);
[[noreturn]] void RaiseFailure(Runtime& runtime, ErrorCode code,
                               std::source_location where = std::source_location::current());
// Clears the failure being handled; the run continues behind the handler.
void ResumeAt(Runtime& runtime);
ErrorCode PendingErrorCode(const Runtime& runtime);

}  // namespace hexscrib
