// The break check: the break key only notes a request; the run acts on it at
// the start of its next step, so a line is written whole or not at all.
#pragma once

#include "channels/runtime.h"

namespace hexscrib {

// Carries an acted-on break to the end of the run, which shows "*Break*" and
// goes on with the end routine from its second step.
struct BreakRequested {};

// Where the break check goes when the flag is set: the first call installs
// the keyboard handler; a pending break request is acted on.
void CheckBreakRequest(Runtime& runtime);

// Installs the program's keyboard handler at its first call; acts on a
// pending break request at every call. It comes before nearly every step,
// so where no break is pending it costs one load.
inline void CheckBreak(Runtime& runtime) {
  if (*runtime.breaks.flag != 0) [[unlikely]] CheckBreakRequest(runtime);
}

[[noreturn]] void RaiseBreak();

}  // namespace hexscrib
