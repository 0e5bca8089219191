// Line output: every line of the program goes to the selected output, which
// is the console unless a channel has been selected for the next line; a disk
// channel's bytes gather in its buffer and reach the disk a block at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

// Fails with 52 for a number outside 1 to 255 or a channel that is not open,
// with 54 for a channel opened for reading.
void SelectOutputChannel(Runtime& runtime, int number);
void SelectConsoleOutput(Runtime& runtime);
// The text and a line end to the selected output; the console is selected after it.
void WriteLine(Runtime& runtime, std::string_view text);

// Cuts the file first when that is pending, then writes the waiting bytes.
// The waiting bytes are gone after the call, written or not.
void FlushChannel(Runtime& runtime, ChannelRecord& record);

}  // namespace hexscrib
