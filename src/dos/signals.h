// The signal handlers and what they note: the break request that the
// interrupt key makes, the signal that came from outside to end the run,
// and what a stop, a start again and an abort do to the terminal. A handler
// is given nothing of the program's, so this, with the terminal records
// (plumbing/terminal_modes.h), is the program's only process-wide state.
#pragma once

#include <csignal>

namespace dos {

// Installed once, first thing: SIGPIPE and SIGXFSZ ignored (a closed pipe or
// a file-size limit shows as a failed or short write); every signal that ends
// the process from outside is noted, and the run ends by it at its next
// break check or wait (EndBySignalIfNoted), after OutFile's completed lines
// and as much of the console as the standard output takes at once; SIGABRT
// puts the terminal back and ends the process at once; exit() puts the
// terminal back; SIGTSTP gives the terminal the user's settings before the
// stop and SIGCONT the program's again. A signal ignored at start stays
// ignored.
void InstallProcessHandlers();

// The interrupt key is the break key unless it was ignored at start (a
// background job, nohup): then it stays ignored whatever the program asks.
void IgnoreInterrupt();
void NoteInterruptAsBreak();
void RestoreInterrupt();
// True for a break request (then taken) and for a noted ending signal
// (which stays noted).
bool TakeBreakRequest();
// Whether a break request or an ending signal is pending.
bool BreakRequested();
// Set by the interrupt key and by an ending signal, for a break check that
// only reads it.
const volatile sig_atomic_t* BreakRequestFlag();

// The first signal that came to end the process, 0 while none has.
int EndingSignal();
// Whether one has come: a write or a wait gives up once it has.
bool EndingSignalNoted();
// Once an ending signal was noted: the standard output's status flags put
// back, then the process ended by that signal (what the run wrote and put
// back before is kept). Returns when none was noted.
void EndBySignalIfNoted();

// Whether the screen's colours are changed, so that SIGABRT can reset them.
void NoteColoursChanged(bool changed);

}  // namespace dos
