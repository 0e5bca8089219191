// The break check, acted on between steps.
#include "channels/break_check.h"

namespace hexscrib {

void CheckBreak(Runtime& runtime) {
  if (!runtime.breaks.keyboard_handler_installed) {
    runtime.dos.InstallKeyboardHandler();
    runtime.breaks.keyboard_handler_installed = true;
  }
  if (runtime.dos.TakeBreakRequest()) RaiseBreak();
}

void RaiseBreak() { throw BreakRequested{}; }

}  // namespace hexscrib
