// Start-up: what the program sets up before the run driver's first step.
#pragma once

#include "channels/runtime.h"

namespace hexscrib {

// The console route, the system's break checking switched off (kept for the
// end), and the screen examined.
void StartUp(Runtime& runtime);

}  // namespace hexscrib
