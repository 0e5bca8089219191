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

// Gives the line's room back if reading it fails half way.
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

void LineGatherer::Add(std::string_view bytes) {
  const size_t before = bytes_.size();
  bytes_.append(bytes);
  CountPieces(before, bytes_.size());
}

void LineGatherer::AddWholeLine(std::string_view bytes) {
  whole_line_ = bytes;
  CountPieces(0, bytes.size());
}

// Every piece completed on the way from `before` bytes to `after` is
// appended to the part gathered so far. Most lines are shorter than a piece:
// they are passed over before the divisions, which the compiler may leave as
// division instructions here.
void LineGatherer::CountPieces(size_t before, size_t after) {
  if (after < kLinePieceBytes) return;
  for (size_t pieces = after / kLinePieceBytes - before / kLinePieceBytes; pieces > 0; --pieces) {
    const size_t length = held_ + kLinePieceBytes;
    texts_.CheckLength(length);
    texts_.Reserve(length);
    texts_.Release(held_);
    held_ = length;
  }
}

void LineGatherer::FinishInto(Text& line) {
  // The last piece with its closing zero byte...
  const size_t length = whole_line_.data() != nullptr ? whole_line_.size() : bytes_.size();
  texts_.CheckLength(length + 1);
  texts_.Reserve(length + 1);
  texts_.Release(held_);
  held_ = length + 1;
  // ...then the copy without it, after which the gathered text is dropped.
  texts_.CheckLength(length);
  texts_.Reserve(length);
  texts_.Release(held_);
  held_ = 0;
  if (whole_line_.data() != nullptr) {
    line.AssignHeld(whole_line_);
    whole_line_ = {};
  } else {
    line.TakeHeld(bytes_);
  }
}

void LineGatherer::Abandon() {
  texts_.Release(held_);
  held_ = 0;
  bytes_.clear();
  whole_line_ = {};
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

namespace {

// A disk file's line that lies whole in the buffer and ends there with CR LF,
// as nearly every line of a text file does: it is gathered in one piece,
// which counts the room as the byte-by-byte way does. False, with nothing
// taken, for any other line.
bool ReadLineFromBuffer(ChannelRecord& record, LineGatherer& gatherer, Text& line) {
  if (record.character_device || !record.more_input) return false;
  const uint16_t start = record.position;
  const std::string_view bytes = TakeBytesUntil(record, kDiskStops, kEndOfFileMark + 1);
  const uint16_t end = record.position;
  if (end + 2 > record.fill || record.buffer[end] != kCarriageReturn ||
      record.buffer[end + 1] != kLineFeed) {
    record.position = start;
    return false;
  }
  // The line end is taken between the two, as the byte-by-byte way takes it.
  AbandonOnFailure gathering(gatherer);
  gatherer.AddWholeLine(bytes);
  record.position = static_cast<uint16_t>(end + 2);
  gathering.Finish(line);
  return true;
}

}  // namespace

void ReadSourceLine(Runtime& runtime, LineGatherer& gatherer, int channel, Text& line) {
  ChannelRecord& record = InputChannel(runtime, channel);
  if (ReadLineFromBuffer(record, gatherer, line)) return;
  const std::array<bool, 256>& stops = record.character_device ? kDeviceStops : kDiskStops;
  AbandonOnFailure gathering(gatherer);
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
      gathering.Finish(line);
      return;
    }
    if (current == kLineFeed) {
      gatherer.Add(static_cast<char>(kLineFeed));
      bool have_current = false;
      while (true) {
        next = NextByte(runtime, record);
        if (!next) {
          gathering.Finish(line);
          return;
        }
        if (*next == kLineFeed) {
          gatherer.Add(static_cast<char>(kLineFeed));
          continue;
        }
        if (*next == kCarriageReturn) {
          gatherer.Add(static_cast<char>(kCarriageReturn));  // directly behind an LF it is data
          break;
        }
        current = *next;
        have_current = true;
        break;
      }
      if (have_current) continue;
    } else if (current != kNul) {
      gatherer.Add(static_cast<char>(current));
      // The ordinary bytes behind it in the buffer, all at once.
      gatherer.Add(TakeBytesUntil(record, stops, kEndOfFileMark + 1));
    }
    next = NextByte(runtime, record);
    if (!next) {
      gathering.Finish(line);
      return;
    }
    current = *next;
  }
}

}  // namespace hexscrib
