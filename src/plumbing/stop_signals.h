// For a program that works in steps it must not break off half way (a
// command DEBUG is carrying out): a signal that ends the program is noted,
// the program stops before its next step, puts back what it changed, and
// then ends by that signal, which the shell reports as 128 + its number.
#pragma once

namespace plumbing {

// Installed first thing: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL and the real-time
// signals are noted (the first one counts); a signal ignored at start stays
// ignored. SIGPIPE is ignored: a line that closes is a failed write.
void NoteEndingSignals();
// The signal noted, 0 while none came.
int NotedSignal();
// Every terminal back as the user had it (terminal_modes.h), then the
// process ended by the noted signal. Returns when none was noted.
void EndByNotedSignal();

}  // namespace plumbing
