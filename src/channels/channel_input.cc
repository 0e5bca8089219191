// Bytes of a channel opened for reading, through its buffer.
#include "channels/channel_input.h"

#include "channels/break_check.h"
#include "channels/failure.h"
#include "channels/failure_codes.h"

namespace hexscrib {

ChannelRecord& InputChannel(Runtime& runtime, int number) {
  ChannelRecord* record = runtime.channels.Find(number);
  if (record == nullptr) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  if (record->direction != Direction::kReading) RaiseFailure(runtime, err::kBadFileMode);
  return *record;
}

bool RefillBuffer(Runtime& runtime, ChannelRecord& record) {
  // The reader drops NUL bytes without end, so a break must be able to stop
  // it here; it writes nothing, so a break acted on here leaves what one
  // before the next line written would.
  CheckBreak(runtime);
  uint16_t got = 0;
  const dos::Status status =
      runtime.dos.Read(record.handle, record.buffer.data(), record.buffer_size, got);
  if (!status.ok()) RaiseTransferFailure(runtime, status, record.character_device);
  if (got == 0) {
    record.more_input = false;
    return false;
  }
  record.fill = got;
  record.position = 0;
  return true;
}

}  // namespace hexscrib
