// The break check, acted on between steps.
#include "channels/break_check.h"

namespace hexscrib {

void CheckBreakRequest(Runtime& runtime) {
  BreakState& breaks = runtime.breaks;
  if (breaks.flag == &kFirstCheck) {
    runtime.dos.InstallKeyboardHandler();
    breaks.flag = runtime.dos.BreakFlag();
  }
  if (*breaks.flag != 0 && runtime.dos.TakeBreakRequest()) RaiseBreak();
}

void RaiseBreak() { throw BreakRequested{}; }

}  // namespace hexscrib
