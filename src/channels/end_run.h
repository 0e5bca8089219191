// The end routine through which every run ends: after the completion report,
// after the usage screen, after a break and after the fatal report.
#pragma once

#include <functional>

#include "channels/runtime.h"

namespace hexscrib {

// Thrown once everything is closed and restored, to carry the exit status
// out to the program's entry, which returns it to the system.
struct LeavingWithStatus {
  int status;
};

void SetExitStatus(Runtime& runtime, ExitStatus status);

// The end routine: clears the pending ErrorCode, then CloseChannelsAndLeave.
[[noreturn]] void EndRun(Runtime& runtime);
// The end routine from its second step, where the fatal report and a break
// join it with their code still pending: closes every channel, shows the
// closing prompt where it belongs, restores and throws LeavingWithStatus.
[[noreturn]] void CloseChannelsAndLeave(Runtime& runtime);

// Runs the program's body and catches each way out of it: the end routine,
// a break, or a failure that ends with the fatal report. Returns the exit
// status.
int RunCatchingWaysOut(Runtime& runtime, const std::function<void()>& body);

}  // namespace hexscrib
