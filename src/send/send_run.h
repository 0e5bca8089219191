// One run of hexscrib-send: FILE read and named, the line opened, then the
// conversation with DEBUG: the name looked up on DOS, the room measured, the
// file entered window by window and checked block by block, the registers W
// uses read back, and only then W.
#pragma once

#include "send/options.h"

namespace send {

inline constexpr int kDelivered = 0;
inline constexpr int kCannotDeliver = 1;  // too large, no DOS name, or a file of that name on DOS
inline constexpr int kTrouble = 2;        // usage, FILE, the line, or DEBUG not answering as it does

// Messages go to standard error, each beginning with the program's name. A
// noted signal ends the process by that signal, after the line is put back.
int RunSend(const Options& options);

}  // namespace send
