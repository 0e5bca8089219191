// Channel input: the bytes of a channel opened for reading, taken one at a
// time from its buffer, which is refilled by one read request each time it is
// used up. A disk file's input ends at its first 1Ah.
#pragma once

#include <optional>

#include "channels/runtime.h"

namespace hexscrib {

// The channel, which must be open for reading: 52 when it is not open, 54
// when it was opened for writing.
ChannelRecord& InputChannel(Runtime& runtime, int number);

// The next byte of the input, or nullopt at its end.
std::optional<uint8_t> NextByte(Runtime& runtime, ChannelRecord& record);
// Makes the byte NextByte just yielded the next byte again.
void PutBackByte(ChannelRecord& record);

}  // namespace hexscrib
