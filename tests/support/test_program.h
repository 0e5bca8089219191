// A run's Program over a fake DOS, for tests of the steps below the run
// driver: the test sets the fake's scene, starts the program up, and calls
// the step it tests on the program's own state.
#pragma once

#include <functional>

#include "channels/error_codes.h"
#include "channels/runtime.h"
#include "dos/testing/fake_dos.h"
#include "front/program.h"

namespace testing_support {

class FakeRun {
 public:
  FakeRun() : program_(fake_) {}
  FakeRun(const FakeRun&) = delete;
  FakeRun& operator=(const FakeRun&) = delete;

  dos::FakeDos& fake() { return fake_; }
  hexscrib::Program& program() { return program_; }
  hexscrib::Runtime& runtime() { return program_.runtime; }
  hexscrib::TextStorage& texts() { return program_.texts; }

  // What the program does before the run driver's first step.
  void StartUp();
  // StartUp, then the error report as the error destination, as from the
  // opening phase on.
  void StartUpWithErrorReport();

 private:
  dos::FakeDos fake_;  // made first: the program keeps a reference to it
  hexscrib::Program program_;
};

// The ErrorCode the step delivered, 0 when it completed. The failure is
// cleared again (as the probe handler does), so the next step may fail and
// be delivered in turn. A failure that ended the run instead fails the test.
hexscrib::ErrorCode DeliveredFailureCode(hexscrib::Runtime& runtime,
                                         const std::function<void()>& step);

// Runs a step to the end of the run, whichever way it ends (the end
// routine, a break, the fatal report); the exit status.
int StatusAtEnd(hexscrib::Runtime& runtime, const std::function<void()>& step);

}  // namespace testing_support
