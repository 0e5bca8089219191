// The source line reader: InFile's bytes as lines, read through the channel's
// buffer. A line ends at CR (with an LF behind it consumed), at the first 1Ah
// of a disk file, or at the end of the input; LF alone is data; NUL is dropped.
#pragma once

#include <optional>

#include "channels/channel.h"
#include "encoder/text.h"

namespace hexscrib {

inline constexpr size_t kLinePieceBytes = 255;

// True when no further line can be read; may refill the buffer.
bool AtEndOfInput(int channel);
// The next line without its line end; fails with 62 at the end of input.
Text ReadSourceLine(int channel);

// The next byte of the input, or nullopt at its end.
std::optional<uint8_t> NextByte(ChannelRecord& record);
// Makes the byte NextByte just yielded the next byte again.
void PutBackByte(ChannelRecord& record);

}  // namespace hexscrib
