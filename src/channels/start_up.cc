// Start-up before the run driver's first step.
#include "channels/start_up.h"

#include "channels/console.h"

namespace hexscrib {

void StartUp(Runtime& runtime) {
  ChooseConsoleRoute(runtime);
  runtime.end.saved_break_checking = runtime.dos.BreakChecking();
  runtime.dos.SetBreakChecking(false);
  ExamineScreen(runtime);
}

}  // namespace hexscrib
