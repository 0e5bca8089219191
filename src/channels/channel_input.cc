// Bytes of a channel opened for reading, through its buffer.
#include "channels/channel_input.h"

#include "channels/failure.h"
#include "channels/failure_codes.h"

namespace hexscrib {
namespace {

constexpr uint8_t kEndOfFileMark = 0x1A;

}  // namespace

ChannelRecord& InputChannel(Runtime& runtime, int number) {
  ChannelRecord* record = runtime.channels.Find(number);
  if (record == nullptr) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  if (record->direction != Direction::kReading) RaiseFailure(runtime, err::kBadFileMode);
  return *record;
}

std::optional<uint8_t> NextByte(Runtime& runtime, ChannelRecord& record) {
  if (!record.more_input) return std::nullopt;
  if (record.position == record.fill) {
    uint16_t got = 0;
    const dos::Status status =
        runtime.dos.Read(record.handle, record.buffer.data(), record.buffer_size, got);
    if (!status.ok()) RaiseTransferFailure(runtime, status, record.character_device);
    if (got == 0) {
      record.more_input = false;
      return std::nullopt;
    }
    record.fill = got;
    record.position = 0;
  }
  const uint8_t byte = record.buffer[record.position];
  ++record.position;
  // A device's 1Ah is data; a disk file ends there, and the mark stays unread.
  if (!record.character_device && byte == kEndOfFileMark) {
    --record.position;
    record.more_input = false;
    return std::nullopt;
  }
  return byte;
}

void PutBackByte(ChannelRecord& record) { --record.position; }

}  // namespace hexscrib
