// Channel input: the bytes of a channel opened for reading, taken one at a
// time from its buffer, which is refilled by one read request each time it is
// used up. A disk file's input ends at its first 1Ah.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

// The channel, which must be open for reading: 52 when it is not open, 54
// when it was opened for writing.
ChannelRecord& InputChannel(Runtime& runtime, int number);

// One read request into the emptied buffer; false when it returned no bytes,
// which ends the input.
bool RefillBuffer(Runtime& runtime, ChannelRecord& record);

// The next byte of the input, or nullopt at its end.
inline std::optional<uint8_t> NextByte(Runtime& runtime, ChannelRecord& record) {
  if (!record.more_input) return std::nullopt;
  if (record.position == record.fill && !RefillBuffer(runtime, record)) return std::nullopt;
  const uint8_t byte = record.buffer[record.position];
  // A device's 1Ah is data; a disk file ends there, and the mark stays unread.
  if (byte == kEndOfFileMark && !record.character_device) {
    record.more_input = false;
    return std::nullopt;
  }
  ++record.position;
  return byte;
}

// Makes the byte NextByte just yielded the next byte again.
inline void PutBackByte(ChannelRecord& record) { --record.position; }

// The bytes from the position up to the first one whose entry in `stop` is
// set, within what the buffer holds; they are taken. Reads nothing.
inline std::string_view TakeOrdinaryBytes(ChannelRecord& record, const std::array<bool, 256>& stop) {
  const uint8_t* const begin = record.buffer.data() + record.position;
  const uint8_t* const end = record.buffer.data() + record.fill;
  const uint8_t* at = begin;
  while (at != end && !stop[*at]) ++at;
  record.position = static_cast<uint16_t>(record.position + (at - begin));
  return {reinterpret_cast<const char*>(begin), static_cast<size_t>(at - begin)};
}

}  // namespace hexscrib
