// The source line reader.
#include "encoder/source_lines.h"

#include <array>
#include <optional>

#include "channels/channel_input.h"
#include "channels/failure.h"

namespace hexscrib {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kNul = 0x00;

// The bytes that end a run of ordinary line bytes; 1Ah only where it ends a
// disk file's input.
constexpr std::array<bool, 256> StopBytes(bool end_of_file_mark) {
  std::array<bool, 256> stop{};
  stop[kCarriageReturn] = stop[kLineFeed] = stop[kNul] = true;
  stop[kEndOfFileMark] = end_of_file_mark;
  return stop;
}

constexpr std::array<bool, 256> kDiskStops = StopBytes(true);
constexpr std::array<bool, 256> kDeviceStops = StopBytes(false);

// Gives the line up if reading it fails half way.
class AbandonOnFailure {
 public:
  explicit AbandonOnFailure(LineGatherer& gatherer) : gatherer_(gatherer) {}
  ~AbandonOnFailure() {
    if (!finished_) gatherer_.Abandon();
  }
  AbandonOnFailure(const AbandonOnFailure&) = delete;
  AbandonOnFailure& operator=(const AbandonOnFailure&) = delete;
  void Finish(Text& line) {
    gatherer_.FinishInto(line);
    finished_ = true;
  }

 private:
  LineGatherer& gatherer_;
  bool finished_ = false;
};

}  // namespace

void LineGatherer::CheckRoomForLine(size_t length) {
  texts_.CheckLength(length + 1);
  texts_.CheckRoom(2 * length + 1);
}

void LineGatherer::Add(std::string_view bytes) {
  const size_t pieces_before = bytes_.size() / kLinePieceBytes;
  bytes_.append(bytes);
  const size_t pieces = bytes_.size() / kLinePieceBytes;
  if (pieces != pieces_before) CheckRoomForLine(pieces * kLinePieceBytes);
}

void LineGatherer::FinishInto(Text& line) {
  CheckRoomForLine(bytes_.size());
  line.TakeBytes(bytes_);
}

bool AtEndOfInput(Runtime& runtime, int channel) {
  ChannelRecord& record = InputChannel(runtime, channel);
  // The keyboard device has no end-of-input test.
  if (record.device == NamedDevice::kKybd) RaiseFailure(runtime, err::kIllegalFunctionCall);
  if (!record.more_input) return true;
  if (!NextByte(runtime, record)) return true;
  PutBackByte(record);
  return false;
}

// A CR ends the line unless it stands directly behind an LF of the line,
// where it is data; the LF behind an ending CR is consumed, except on a
// serial port, whose line ends at the CR.
void ReadSourceLine(Runtime& runtime, LineGatherer& gatherer, int channel, Text& line) {
  ChannelRecord& record = InputChannel(runtime, channel);
  const std::array<bool, 256>& stops = record.character_device ? kDeviceStops : kDiskStops;
  AbandonOnFailure gathering(gatherer);
  std::optional<uint8_t> next = NextByte(runtime, record);
  if (!next) RaiseFailure(runtime, err::kInputPastEnd);
  bool behind_line_feed = false;
  while (next) {
    const uint8_t byte = *next;
    if (byte == kCarriageReturn && !behind_line_feed) {
      if (!IsSerialPort(record.device)) {
        next = NextByte(runtime, record);
        if (next && *next != kLineFeed) PutBackByte(record);
      }
      break;
    }
    behind_line_feed = byte == kLineFeed;
    if (byte != kNul) gatherer.Add(static_cast<char>(byte));
    // The ordinary bytes behind it in the buffer, all at once.
    if (byte != kNul && byte != kLineFeed && byte != kCarriageReturn) {
      gatherer.Add(TakeOrdinaryBytes(record, stops));
    }
    next = NextByte(runtime, record);
  }
  gathering.Finish(line);
}

}  // namespace hexscrib
