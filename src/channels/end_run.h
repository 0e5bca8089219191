// Start-up, the break check and the end routine through which every run ends.
#pragma once

#include <cstdint>

#include "dos/dos_services.h"

namespace hexscrib {

enum class ExitStatus : int {
  kCompleted = 0,
  kFailed = 1,     // a failure or a refusal
  kUsageOnly = 2,  // the command tail could not be split
  kBreak = 130,
};

// Thrown by the end routine once everything is closed and restored; the
// program's entry returns its status to the system.
struct RunEnded {
  int status;
};

// Everything the program sets up before the run driver's first step.
void StartUp(dos::DosServices& services);
void SetExitStatus(ExitStatus status);

// The end routine: clears the pending ErrorCode, then FinishRun.
[[noreturn]] void EndRun();
// The end routine from its second step, where the fatal report and a break
// join it with their code still pending.
[[noreturn]] void FinishRun();

void CheckBreak();
[[noreturn]] void ActOnBreak();

// Called on every failure: a channel that the end routine was closing is
// closed and dropped before the failure goes on.
void DropChannelBeingClosed();

}  // namespace hexscrib
