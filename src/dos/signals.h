// What the signal handlers reach: the break request that the interrupt key
// notes, and the terminal settings to put back when a signal or exit() ends
// the process, or a stop signal hands the terminal back to the shell. A
// handler is given nothing of the program's, so this is the program's only
// process-wide state.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace dos {

// Installed once, first thing: SIGPIPE and SIGXFSZ ignored (a closed pipe or
// a file-size limit shows as a failed or short write); every signal that ends
// the process from outside puts the terminal back first, as does exit();
// SIGTSTP gives the terminal the user's settings before the stop and SIGCONT
// the program's again. A signal ignored at start stays ignored.
void InstallProcessHandlers();

// The interrupt key is the break key unless it was ignored at start (a
// background job, nohup): then it stays ignored whatever the program asks.
void IgnoreInterrupt();
void NoteInterruptAsBreak();
void RestoreInterrupt();
bool TakeBreakRequest();
bool BreakRequested();
// The flag the interrupt key sets, for a break check that only reads it.
const volatile sig_atomic_t* BreakRequestFlag();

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

// Whether the screen's colours are changed, so that a signal can reset them.
void NoteColoursChanged(bool changed);

// Bytes for the standard output, gathered into large writes. Everything
// gathered is written by FlushGatheredOutput, when the buffer is full, and
// by every signal or exit() that ends the process. Both return 0, or the
// errno of a failed write (the bytes are then dropped, as a failed write's are).
int GatherForStandardOutput(const uint8_t* bytes, size_t count);
int FlushGatheredOutput();

// The gathering buffer itself, for a writer that fills it without a call
// while the bytes fit: its size, its bytes and how many of them are taken.
struct GatheringBuffer {
  size_t size;
  char* bytes;
  volatile size_t* length;
};
GatheringBuffer StandardOutputGathering();

}  // namespace dos
