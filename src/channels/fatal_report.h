// The fatal report: how a failure that no destination can take is shown, in
// the fixed wording of the system's own run-time errors, with the failing
// call's place as the address.
#pragma once

#include <cstdint>

#include "channels/failure.h"
#include "channels/runtime.h"

namespace hexscrib {

// Written through the single-character output, whatever the console route.
void ShowFatalReport(Runtime& runtime, const UndeliverableFailure& failure);

// The number of a source file for the fatal report's address; 0 for a file
// the table does not hold.
uint16_t SourceFileNumber(const char* file_name);

}  // namespace hexscrib
