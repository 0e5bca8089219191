/*
 * Runs a step and turns the DeliveredFailure it throws into the error code pending at that moment.
 */
#include "support/delivered_failure.h"

#include <gtest/gtest.h>

#include "channels/end_run.h"
#include "channels/failure.h"

namespace testing_support {

hexscrib::ErrorCode DeliveredFailureCode(const std::function<void()>& step) {
  try {
    step();
  } catch (const hexscrib::DeliveredFailure&) {
    // Read the code before ResumeAt, which clears the pending failure.
    const hexscrib::ErrorCode code = hexscrib::PendingErrorCode();
    hexscrib::ResumeAt();
    return code;
  } catch (const hexscrib::RunEnded&) {
    ADD_FAILURE() << "the failure was not delivered but ended the run";
  }
  return hexscrib::err::kNone;
}

}  // namespace testing_support
