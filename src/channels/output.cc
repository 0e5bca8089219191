// Line output to the console and to channels.
#include "channels/output.h"

#include <cstdint>
#include <cstring>

#include "channels/channel.h"
#include "channels/console.h"
#include "channels/failure.h"
#include "channels/failure_codes.h"

namespace hexscrib {
namespace {

// A write that took fewer bytes than asked: the channel is closed and dropped
// before the failure goes on.
[[noreturn]] void RaiseShortWrite(Runtime& runtime, ChannelRecord& record) {
  const bool character_device = record.character_device;
  const int number = record.number;
  if (record.has_handle) runtime.dos.Close(record.handle);
  runtime.channels.Drop(number);
  RaiseFailure(runtime, character_device ? err::kDeviceIoError : err::kDiskFull);
}

// A device's byte: a full buffer is written when one more byte arrives, and
// 1Ah is neither stored nor written.
void PutChannelByte(Runtime& runtime, ChannelRecord& record, uint8_t byte) {
  if (record.character_device && byte == kEndOfFileMark) return;
  if (record.position == record.buffer_size) FlushChannel(runtime, record);
  record.buffer[record.position] = byte;
  ++record.position;
}

// A disk file's bytes, in order, as PutChannelByte would put them one by
// one: whole pieces are copied, and a full buffer is written only when one
// more byte arrives.
void PutChannelBytes(Runtime& runtime, ChannelRecord& record, std::string_view bytes) {
  while (!bytes.empty()) {
    if (record.position == record.buffer_size) FlushChannel(runtime, record);
    const size_t room = record.buffer_size - record.position;
    const size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(record.buffer.data() + record.position, bytes.data(), n);
    record.position = static_cast<uint16_t>(record.position + n);
    bytes.remove_prefix(n);
  }
}

void WriteChannelLine(Runtime& runtime, ChannelRecord& record, std::string_view text) {
  if (record.device == NamedDevice::kScrn) {
    // The screen device shares the console's column when the console is the screen.
    const bool on_console = runtime.console.route == ConsoleRoute::kScreen;
    ShowScreenLine(runtime, text, on_console ? runtime.console.column : record.column);
    return;
  }
  if (record.character_device) {
    for (const char ch : text) PutChannelByte(runtime, record, static_cast<uint8_t>(ch));
    PutChannelByte(runtime, record, '\r');
    if (!IsSerialPort(record.device)) PutChannelByte(runtime, record, '\n');
    FlushChannel(runtime, record);
    return;
  }
  PutChannelBytes(runtime, record, text);
  PutChannelBytes(runtime, record, "\r\n");
}

}  // namespace

void SelectOutputChannel(Runtime& runtime, int number) {
  if (number <= 0 || number > 255) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  const ChannelRecord* record = runtime.channels.Find(number);
  if (record == nullptr) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  if (record->direction == Direction::kReading) RaiseFailure(runtime, err::kBadFileMode);
  runtime.selected_channel = number;
}

void SelectConsoleOutput(Runtime& runtime) { runtime.selected_channel = kConsoleSelected; }

void WriteLine(Runtime& runtime, std::string_view text) {
  ChannelRecord* record = runtime.selected_channel == kConsoleSelected
                              ? nullptr
                              : runtime.channels.Find(runtime.selected_channel);
  if (record == nullptr) {
    WriteConsoleLine(runtime, text);
  } else {
    WriteChannelLine(runtime, *record, text);
  }
  SelectConsoleOutput(runtime);
}

void FlushChannel(Runtime& runtime, ChannelRecord& record) {
  if (record.truncate_pending) {
    record.truncate_pending = false;
    uint16_t written = 0;
    const dos::Status status = runtime.dos.Write(record.handle, nullptr, 0, written);
    if (!status.ok()) {
      record.position = 0;
      RaiseTransferFailure(runtime, status, record.character_device);
    }
  }
  const uint16_t waiting = record.position;
  record.position = 0;
  if (waiting == 0) return;
  uint16_t written = 0;
  const dos::Status status =
      runtime.dos.Write(record.handle, record.buffer.data(), waiting, written);
  if (!status.ok()) RaiseTransferFailure(runtime, status, record.character_device);
  // A device with the console-output bit may take one byte fewer, as the
  // DOS console does when it swallows a byte.
  const bool console_allowance = record.console_output && written + 1 >= waiting;
  if (written < waiting && !console_allowance) RaiseShortWrite(runtime, record);
}

}  // namespace hexscrib
