// Runs a step of the program below the run driver, with the error report as
// the destination, and tells which failure it delivered.
#pragma once

#include <functional>

#include "channels/error_codes.h"

namespace testing_support {

// The ErrorCode the step delivered, 0 when it completed. The failure is
// cleared again (as the probe handler does), so the next step may fail and
// be delivered in turn. A failure that ended the run instead fails the test.
hexscrib::ErrorCode DeliveredFailureCode(const std::function<void()>& step);

}  // namespace testing_support
