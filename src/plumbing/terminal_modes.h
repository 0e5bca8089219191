// Terminal settings put back on every way out: one record for each terminal
// device a program changes, the user's settings taken before its first
// change and the mode it has set. The records are process-wide, fixed in
// size and changed with every signal blocked, so that a signal handler can
// put the terminals back (a stop, an abort) and a later start can give the
// program's modes again.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace plumbing {

// The character device behind fd. For a terminal it is the terminal itself,
// also when fd was opened as /dev/tty (whose own device number names no
// terminal), so that every descriptor of one terminal gives one device.
// False when fd is not a character device.
bool CharacterDeviceOf(int fd, dev_t& device);

// Every change a program makes to a terminal goes through this. False when
// the terminal refused the mode, or no record was free for it.
bool SetTerminalMode(int fd, const struct termios& mode);
// The user's settings of the terminal behind fd: as recorded before the
// program's first change, or the current ones while it has made none. False
// when fd is no terminal.
bool UserTerminalMode(int fd, struct termios& mode);
// The mode the program has given the terminal behind fd: the last one it
// set, or the current settings while it has set none. False when fd is no
// terminal.
bool RunTerminalMode(int fd, struct termios& mode);
// The program hands the terminal behind fd back: the user's settings again.
void PutBackTerminalMode(int fd);
// Every terminal back as the user had it; done at every way out.
void RestoreAllTerminalModes();

// For signal handlers, async-signal-safe (tcsetattr alone): every recorded
// terminal given the user's settings, or, where the program's process group
// holds it, the program's own mode again.
void ApplyUserModes();
void ApplyProgramModes();

}  // namespace plumbing
