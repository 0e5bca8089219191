// The end routine through which every run ends: after the completion report,
// after the usage screen, after a break and after the fatal report.
#pragma once

#include <functional>

#include "channels/runtime.h"

namespace hexscrib {

// Thrown by the end routine once everything is closed and restored; the
// program's entry returns its status to the system.
struct RunEnded {
  int status;
};

void SetExitStatus(Runtime& runtime, ExitStatus status);

// The end routine: clears the pending ErrorCode, then FinishRun.
[[noreturn]] void EndRun(Runtime& runtime);
// The end routine from its second step, where the fatal report and a break
// join it with their code still pending.
[[noreturn]] void FinishRun(Runtime& runtime);

// Runs the program's body to its end, whichever way that comes: the end
// routine, a break, or a failure that ends with the fatal report. Returns
// the exit status.
int RunToEnd(Runtime& runtime, const std::function<void()>& body);

}  // namespace hexscrib
