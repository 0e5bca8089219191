// What the signal handlers reach: the break request that the interrupt key
// notes, and the terminal settings to put back when a signal or exit() ends
// the process, or a stop signal hands the terminal back to the shell. A
// handler is given nothing of the program's, so this is the program's only
// process-wide state.
#pragma once

#include <termios.h>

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

// Terminal settings, one record per terminal device: the user's settings,
// taken before the program's first change, and the mode the program has set.
// Every change the program makes goes through SetTerminalMode.
// False when the terminal refused the mode.
bool SetTerminalMode(int fd, const struct termios& mode);
// The user's settings of the terminal behind fd: as recorded before the
// program's first change, or the current ones while it has made none. False
// when fd is no terminal.
bool UserTerminalMode(int fd, struct termios& mode);
// The program hands the terminal behind fd back: the user's settings again.
void PutBackTerminalMode(int fd);
// Every terminal back as the user had it; done at every way out.
void RestoreAllTerminalModes();

// Whether the screen's colours are changed, so that a signal can reset them.
void NoteColoursChanged(bool changed);

}  // namespace dos
