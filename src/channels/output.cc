#include "channels/output.h"

#include "channels/console.h"
#include "channels/failure.h"
#include "dos/dos_services.h"

namespace hexscrib {
namespace {

constexpr uint8_t kEndOfFileMark = 0x1A;

// 0 stands for the console.
int selected_channel = 0;

bool EndsLinesWithCarriageReturnAlone(const ChannelRecord& record) {
  return record.device == NamedDevice::kCom1 || record.device == NamedDevice::kCom2;
}

// A write that took fewer bytes than asked: the channel is closed and dropped
// before the failure goes on.
[[noreturn]] void RaiseShortWrite(ChannelRecord& record) {
  const bool character_device = record.character_device;
  const int number = record.number;
  if (record.has_handle) dos::Dos().Close(record.handle);
  channel_list.Drop(number);
  RaiseFailure(character_device ? err::kDeviceIoError : err::kDiskFull);
}

void WriteChannelLine(ChannelRecord& record, std::string_view text) {
  if (record.device == NamedDevice::kScrn) {
    ShowScreenLine(text, console.route == ConsoleRoute::kScreen ? console.column : record.column);
    return;
  }
  for (const char ch : text) PutChannelByte(record, static_cast<uint8_t>(ch));
  PutChannelByte(record, '\r');
  if (!EndsLinesWithCarriageReturnAlone(record)) PutChannelByte(record, '\n');
  if (record.character_device) FlushChannel(record);
}

}  // namespace

void SelectOutputChannel(int number) {
  if (number <= 0 || number > 255) RaiseFailure(err::kBadFileNameOrNumber);
  const ChannelRecord* record = channel_list.Find(number);
  if (record == nullptr) RaiseFailure(err::kBadFileNameOrNumber);
  if (record->direction == Direction::kReading) RaiseFailure(err::kBadFileMode);
  selected_channel = number;
}

void SelectConsoleOutput() { selected_channel = 0; }

void WriteLine(std::string_view text) {
  ChannelRecord* record = selected_channel == 0 ? nullptr : channel_list.Find(selected_channel);
  if (record == nullptr) {
    WriteConsoleLine(text);
  } else {
    WriteChannelLine(*record, text);
  }
  SelectConsoleOutput();
}

void PutChannelByte(ChannelRecord& record, uint8_t byte) {
  if (record.character_device && byte == kEndOfFileMark) return;
  if (record.position == record.buffer_size) FlushChannel(record);
  record.buffer[record.position] = byte;
  ++record.position;
}

void FlushChannel(ChannelRecord& record) {
  dos::DosServices& services = dos::Dos();
  if (record.truncate_pending) {
    record.truncate_pending = false;
    uint16_t written = 0;
    const dos::Status status = services.Write(record.handle, nullptr, 0, written);
    if (!status.ok()) {
      record.position = 0;
      RaiseTransferFailure(status, record.character_device);
    }
  }
  const uint16_t waiting = record.position;
  record.position = 0;
  if (waiting == 0) return;
  uint16_t written = 0;
  const dos::Status status = services.Write(record.handle, record.buffer.data(), waiting, written);
  if (!status.ok()) RaiseTransferFailure(status, record.character_device);
  const bool console_allowance = record.console_output && written + 1 >= waiting;
  if (written < waiting && !console_allowance) RaiseShortWrite(record);
}

}  // namespace hexscrib
