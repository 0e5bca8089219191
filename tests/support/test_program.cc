/*
 * Starts a program's state up on a fake DOS and turns the ways a step can end, which are
 * exceptions, into plain values a test can compare.
 */
#include "support/test_program.h"

#include <gtest/gtest.h>

#include "channels/break_check.h"
#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/start_up.h"

namespace testing_support {

void FakeRun::StartUp() { hexscrib::StartUp(program_.runtime); }

void FakeRun::StartUpWithErrorReport() {
  StartUp();
  hexscrib::SetErrorDestination(program_.runtime, hexscrib::ErrorDestination::kErrorReport);
}

hexscrib::ErrorCode DeliveredFailureCode(hexscrib::Runtime& runtime,
                                         const std::function<void()>& step) {
  try {
    step();
  } catch (const hexscrib::DeliveredFailure&) {
    // The code is read first, while the failure is still pending; ResumeAt then clears it.
    const hexscrib::ErrorCode code = hexscrib::PendingErrorCode(runtime);
    hexscrib::ResumeAt(runtime);
    return code;
  } catch (const hexscrib::LeavingWithStatus&) {
    ADD_FAILURE() << "the failure was not delivered but ended the run";
  } catch (const hexscrib::UndeliverableFailure&) {
    ADD_FAILURE() << "the failure was not delivered but ended with the fatal report";
  } catch (const hexscrib::BreakRequested&) {
    ADD_FAILURE() << "the step acted on a break instead";
  }
  // Reached after a completed step and after the wrong endings alike; for the latter ADD_FAILURE
  // has already failed the test.
  return hexscrib::err::kNone;
}

int StatusAtEnd(hexscrib::Runtime& runtime, const std::function<void()>& step) {
  return hexscrib::RunCatchingWaysOut(runtime, step);
}

}  // namespace testing_support
