// Line output: every line of the program goes to the selected output, which
// is the console unless a channel has been selected for the next line; a disk
// channel's bytes gather in its buffer and reach the disk a block at a time.
#pragma once

#include <string_view>

#include "channels/runtime.h"
#include "dos/short_copy.h"

namespace hexscrib {

// Fails with 52 for a number outside 1 to 255 or a channel that is not open,
// with 54 for a channel opened for reading.
void SelectOutputChannel(Runtime& runtime, int number);
void SelectConsoleOutput(Runtime& runtime);
// The text and a line end to the selected output; the console is selected after it.
void WriteLine(Runtime& runtime, std::string_view text);

// Whether a disk channel's buffer takes `length` more bytes at once: most
// lines fit in what it has left. A full buffer waits for one more byte, as
// ever.
inline bool FitsInBuffer(const ChannelRecord& record, size_t length) {
  return record.position != record.buffer_size &&
         length <= static_cast<size_t>(record.buffer_size - record.position);
}

// Whether the channel's lines go into its buffer as they are, a block at a
// time: a file, not a device.
inline bool TakesLinesInBlocks(const ChannelRecord& record) {
  return !record.character_device && record.device != NamedDevice::kScrn;
}

// The channel `number` when it is open for writing and takes its lines in
// blocks; null otherwise.
inline ChannelRecord* BlockChannel(Runtime& runtime, int number) {
  ChannelRecord* record = runtime.channels.Find(number);
  if (record == nullptr || record->direction != Direction::kWriting) return nullptr;
  return TakesLinesInBlocks(*record) ? record : nullptr;
}

// Bytes into a buffer that FitsInBuffer said takes them.
inline void PutInBuffer(ChannelRecord& record, std::string_view bytes) {
  dos::CopyShort(record.buffer.data() + record.position, bytes.data(), bytes.size());
  record.position = static_cast<uint16_t>(record.position + bytes.size());
}

// The bytes in order into the buffer of a channel that takes its lines in
// blocks, as PutChannelByte would put them one by one: a full buffer is
// written only when one more byte arrives.
void PutChannelBytes(Runtime& runtime, ChannelRecord& record, std::string_view bytes);

// A line that holds its line end, into such a channel's buffer.
inline void PutLineInBlocks(Runtime& runtime, ChannelRecord& record, std::string_view line) {
  if (FitsInBuffer(record, line.size())) [[likely]] {
    PutInBuffer(record, line);
  } else {
    PutChannelBytes(runtime, record, line);
  }
}

void PutChannelByte(Runtime& runtime, ChannelRecord& record, uint8_t byte);
// Cuts the file first when that is pending, then writes the waiting bytes.
// The waiting bytes are gone after the call, written or not.
void FlushChannel(Runtime& runtime, ChannelRecord& record);

}  // namespace hexscrib
