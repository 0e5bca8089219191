// The source line reader.
#include "encoder/source_lines.h"

#include <optional>
#include <string>

#include "channels/channel_input.h"
#include "channels/failure.h"

namespace hexscrib {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kNul = 0x00;

// Gathers a line in pieces; the finished line is appended with a closing zero
// byte and then copied without it, so at its end the line is held twice.
class LineGatherer {
 public:
  explicit LineGatherer(TextStorage& texts) : gathered_(texts) {}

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
    return Text(gathered_.storage(), gathered_.view().substr(0, gathered_.size() - 1));
  }

 private:
  Text gathered_;
  std::string piece_;
};

}  // namespace

bool AtEndOfInput(Runtime& runtime, int channel) {
  ChannelRecord& record = InputChannel(runtime, channel);
  // The keyboard device has no end-of-input test.
  if (record.device == NamedDevice::kKybd) RaiseFailure(runtime, err::kIllegalFunctionCall);
  if (!record.more_input) return true;
  if (!NextByte(runtime, record)) return true;
  PutBackByte(record);
  return false;
}

Text ReadSourceLine(Runtime& runtime, TextStorage& texts, int channel) {
  ChannelRecord& record = InputChannel(runtime, channel);
  LineGatherer line(texts);
  std::optional<uint8_t> next = NextByte(runtime, record);
  if (!next) RaiseFailure(runtime, err::kInputPastEnd);
  uint8_t current = *next;
  while (true) {
    if (current == kCarriageReturn) {
      // A serial port's line ends at the CR without looking further.
      if (!IsSerialPort(record.device)) {
        next = NextByte(runtime, record);
        if (next && *next != kLineFeed) PutBackByte(record);
      }
      return line.Finish();
    }
    if (current == kLineFeed) {
      line.Add(kLineFeed);
      bool have_current = false;
      while (true) {
        next = NextByte(runtime, record);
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
    next = NextByte(runtime, record);
    if (!next) return line.Finish();
    current = *next;
  }
}

}  // namespace hexscrib
