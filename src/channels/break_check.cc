#include "channels/break_check.h"

namespace hexscrib {

void CheckBreak(Runtime& runtime) {
  if (!runtime.end.keyboard_handler_installed) {
    runtime.dos.InstallKeyboardHandler();
    runtime.end.keyboard_handler_installed = true;
  }
  if (runtime.dos.TakeBreakRequest()) RaiseBreak();
}

void RaiseBreak() { throw BreakRequested{}; }

}  // namespace hexscrib
