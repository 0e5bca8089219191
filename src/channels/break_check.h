// The break check: the break key only notes a request; the run acts on it at
// the start of its next step, so a line is written whole or not at all.
#pragma once

#include "channels/runtime.h"

namespace hexscrib {

// Carries an acted-on break to the end of the run, which shows "*Break*" and
// goes on with the end routine from its second step.
struct BreakRequested {};

// Installs the program's keyboard handler at its first call; acts on a
// pending break request at every call.
void CheckBreak(Runtime& runtime);
[[noreturn]] void RaiseBreak();

}  // namespace hexscrib
