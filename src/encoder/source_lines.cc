#include "encoder/source_lines.h"

#include <string>

#include "channels/failure.h"
#include "dos/dos_services.h"

namespace hexscrib {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kEndOfFileMark = 0x1A;

ChannelRecord& InputChannel(int channel) {
  ChannelRecord* record = channel_list.Find(channel);
  if (record == nullptr) RaiseFailure(err::kBadFileNameOrNumber);
  if (record->direction != Direction::kReading) RaiseFailure(err::kBadFileMode);
  return *record;
}

// Gathers a line in pieces; the finished line is appended with a closing zero
// byte and then copied without it, so at its end the line is held twice.
class LineGatherer {
 public:
  void Add(uint8_t byte) {
    piece_.push_back(static_cast<char>(byte));
    if (piece_.size() == kLinePieceBytes) {
      gathered_.Append(piece_);
      piece_.clear();
    }
  }
  Text Finish() {
    piece_.push_back('\0');
    gathered_.Append(piece_);
    piece_.clear();
    return Text(gathered_.view().substr(0, gathered_.size() - 1));
  }

 private:
  Text gathered_;
  std::string piece_;
};

bool IsSerialPort(const ChannelRecord& record) {
  return record.device == NamedDevice::kCom1 || record.device == NamedDevice::kCom2;
}

}  // namespace

std::optional<uint8_t> NextByte(ChannelRecord& record) {
  if (!record.more_input) return std::nullopt;
  if (record.position == record.fill) {
    uint16_t got = 0;
    const dos::Status status =
        dos::Dos().Read(record.handle, record.buffer.data(), record.buffer_size, got);
    if (!status.ok()) RaiseTransferFailure(status, record.character_device);
    if (got == 0) {
      record.more_input = false;
      return std::nullopt;
    }
    record.fill = got;
    record.position = 0;
  }
  const uint8_t byte = record.buffer[record.position];
  ++record.position;
  if (!record.character_device && byte == kEndOfFileMark) {
    --record.position;
    record.more_input = false;
    return std::nullopt;
  }
  return byte;
}

void PutBackByte(ChannelRecord& record) { --record.position; }

bool AtEndOfInput(int channel) {
  ChannelRecord& record = InputChannel(channel);
  // The keyboard device has no end-of-input test.
  if (record.device == NamedDevice::kKybd) RaiseFailure(err::kIllegalFunctionCall);
  if (!record.more_input) return true;
  if (!NextByte(record)) return true;
  PutBackByte(record);
  return false;
}

Text ReadSourceLine(int channel) {
  ChannelRecord& record = InputChannel(channel);
  LineGatherer line;
  std::optional<uint8_t> next = NextByte(record);
  if (!next) RaiseFailure(err::kInputPastEnd);
  uint8_t current = *next;
  while (true) {
    if (current == kCarriageReturn) {
      // A serial port's line ends at the CR without looking further.
      if (!IsSerialPort(record)) {
        next = NextByte(record);
        if (next && *next != kLineFeed) PutBackByte(record);
      }
      return line.Finish();
    }
    if (current == kLineFeed) {
      line.Add(kLineFeed);
      bool have_current = false;
      while (true) {
        next = NextByte(record);
        if (!next) return line.Finish();
        if (*next == kLineFeed) {
          line.Add(kLineFeed);
          continue;
        }
        if (*next == kCarriageReturn) {
          line.Add(kCarriageReturn);  // directly behind an LF it is data
          break;
        }
        current = *next;
        have_current = true;
        break;
      }
      if (have_current) continue;
    } else if (current != kNul) {
      line.Add(current);
    }
    next = NextByte(record);
    if (!next) return line.Finish();
    current = *next;
  }
}

}  // namespace hexscrib
