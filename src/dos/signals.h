// What the signal handlers reach: the break request that the interrupt key
// notes, and the terminal settings and colours to put back when a signal or
// exit() ends the process. A handler is given nothing of the program's, so
// this is the program's only process-wide state.
#pragma once

#include <termios.h>

namespace dos {

// SIGPIPE and SIGXFSZ ignored (a closed pipe or a file-size limit shows as a
// failed or short write); SIGTERM, SIGHUP and SIGQUIT put the terminal back
// before they end the process, as does exit().
void InstallProcessHandlers();

// The interrupt key: ignored (the system's own break reaction off), noting a
// break request, or as it was before the run.
void IgnoreInterrupt();
void NoteInterruptAsBreak();
void RestoreInterrupt();
bool TakeBreakRequest();
bool BreakRequested();

// Terminal settings as they were before the program changed them, one record
// per descriptor.
void SaveTerminalModes(int fd, const struct termios& settings);
bool HasSavedTerminalModes(int fd);
// Puts one descriptor's settings back; false when none were saved.
bool RestoreTerminalModes(int fd);
void RestoreAllTerminalModes();

// Whether the screen's colours are changed, so that a signal can reset them.
void NoteColoursChanged(bool changed);

}  // namespace dos
