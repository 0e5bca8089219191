// Channel input: the bytes of a channel opened for reading, taken one at a
// time from its buffer, which is refilled by one read request each time it is
// used up. A disk file's input ends at its first 1Ah.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

inline constexpr uint8_t kEndOfFileMark = 0x1A;

// The channel, which must be open for reading: 52 when it is not open, 54
// when it was opened for writing.
ChannelRecord& InputChannel(Runtime& runtime, int number);

// The next byte when the buffer must be refilled first, or the input ends.
std::optional<uint8_t> NextByteAfterRefill(Runtime& runtime, ChannelRecord& record);

// The next byte of the input, or nullopt at its end.
inline std::optional<uint8_t> NextByte(Runtime& runtime, ChannelRecord& record) {
  if (!record.more_input || record.position == record.fill) {
    return NextByteAfterRefill(runtime, record);
  }
  const uint8_t byte = record.buffer[record.position];
  // A device's 1Ah is data; a disk file ends there, and the mark stays unread.
  if (byte == kEndOfFileMark && !record.character_device) [[unlikely]] {
    record.more_input = false;
    return std::nullopt;
  }
  ++record.position;
  return byte;
}

// Makes the byte NextByte just yielded the next byte again.
inline void PutBackByte(ChannelRecord& record) { --record.position; }

// Eight bytes as a number whose lowest byte is the first of them.
inline uint64_t LoadEightBytes(const uint8_t* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes from the position up to the first one whose entry in `stop` is
// set, within what the buffer holds; they are taken. Reads nothing.
// Every byte that `stop` may hold is below `below` (80h at most): eight
// bytes at a time are passed over while none of them is, and the first one
// that is comes straight from the test.
inline std::string_view TakeBytesUntil(ChannelRecord& record, const std::array<bool, 256>& stop,
                                       uint8_t below) {
  const uint8_t* begin = record.buffer.data() + record.position;
  const uint8_t* end = record.buffer.data() + record.fill;
  const uint8_t* at = begin;
  const uint64_t ones = 0x0101010101010101u * below;
  while (end - at >= 8) {
    const uint64_t word = LoadEightBytes(at);
    // The lowest flag marks the first byte below `below`; flags above it may
    // be false.
    const uint64_t flags = (word - ones) & ~word & 0x8080808080808080u;
    if (flags == 0) {
      at += 8;
      continue;
    }
    at += std::countr_zero(flags) / 8;
    if (stop[*at]) break;
    ++at;
  }
  while (at != end && !stop[*at]) ++at;
  record.position = static_cast<uint16_t>(at - record.buffer.data());
  return {reinterpret_cast<const char*>(begin), static_cast<size_t>(at - begin)};
}

}  // namespace hexscrib
