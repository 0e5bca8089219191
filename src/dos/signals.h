// What the signal handlers reach: the break request that the interrupt key
// notes, and the terminal settings to put back when a signal or exit() ends
// the process, or a stop signal hands the terminal back to the shell. A
// handler is given nothing of the program's, so this is the program's only
// process-wide state.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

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
// Once an ending signal was noted: the standard output's status flags put
// back, then the process ended by that signal (what the run wrote and put
// back before is kept). Returns when none was noted.
void EndBySignalIfNoted();

// What cuts a wait short besides an ending signal: nothing else, a break
// request, or any signal that comes during the wait.
enum class WaitCut : uint8_t { kEndingSignal, kBreak, kAnySignal };
// Waits until fd is ready for `events` (POLLIN, POLLOUT); false when the
// wait was cut short. It waits in slices, so that an ending signal noted
// just before the wait is seen within one.
bool WaitForDescriptor(int fd, short events, WaitCut cut);
// Writes all of the bytes to fd, waiting while it takes no more (a
// non-blocking descriptor too); once an ending signal was noted, only what it
// takes at once, and after a write so cut short nothing more. 0, or the
// errno of a failed write; the rest of the bytes is then dropped, as a failed
// write's bytes are.
int WriteWhole(int fd, const char* bytes, size_t count);

// Terminal settings, one record per terminal device: the user's settings,
// taken before the program's first change, and the mode the program has set.
// Every change the program makes goes through SetTerminalMode.
// False when the terminal refused the mode.
bool SetTerminalMode(int fd, const struct termios& mode);
// The user's settings of the terminal behind fd: as recorded before the
// program's first change, or the current ones while it has made none. False
// when fd is no terminal.
bool UserTerminalMode(int fd, struct termios& mode);
// The mode the run has given the terminal behind fd: the last one it set,
// or the current settings while it has set none. False when fd is no
// terminal.
bool RunTerminalMode(int fd, struct termios& mode);
// The program hands the terminal behind fd back: the user's settings again.
void PutBackTerminalMode(int fd);
// Every terminal back as the user had it; done at every way out.
void RestoreAllTerminalModes();

// Whether the screen's colours are changed, so that SIGABRT can reset them.
void NoteColoursChanged(bool changed);

// Bytes for the standard output, gathered into large writes. Everything
// gathered is written by FlushGatheredOutput, when the buffer is full, and
// at exit(); an ending signal writes it at the end of the run. Both return
// 0, or the errno of a failed write (see WriteWhole).
int GatherForStandardOutput(const uint8_t* bytes, size_t count);
int FlushGatheredOutput();

}  // namespace dos
