// Reads a file as HEXSCRIB reads text, one line at a time, noting each change.
#include "check/reading_rules.h"

#include <utility>

namespace check {
namespace {

constexpr char kNul = '\0';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndMark = '\x1A';

// The whole original as one block.
class BytesInMemory final : public OriginalBytes {
 public:
  explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
  std::string_view NextBlock() override { return std::exchange(bytes_, {}); }

 private:
  std::string_view bytes_;
};

// Walks the original once, building the result and the list of changes, and
// stops at the end mark or when the result is full; what lies behind is only
// counted.
class TextReader {
 public:
  explicit TextReader(OriginalBytes& original) : original_(original) {}

  TextReading Read();

 private:
  // Whether a byte is at the position, taking the next block when needed.
  bool HasByte();
  char Current() const { return block_[in_block_]; }
  void Advance() {
    ++in_block_;
    ++position_;
  }
  bool AtEnd() { return !HasByte() || Current() == kEndMark; }
  // The original's size, counted to its end.
  uint64_t CountToEnd();
  void ReadLine();
  void ReadLineFeeds();
  void EndLineAtCr();
  // False when the result is full: the reading stops there.
  bool Keep(char byte);
  bool Add(ChangeKind kind, uint64_t offset, std::string_view bytes);
  void DropNuls();
  void NoteRestNotHeld(uint64_t at);

  OriginalBytes& original_;
  std::string_view block_;
  size_t in_block_ = 0;
  uint64_t position_ = 0;
  bool full_ = false;
  bool line_holds_line_feed_ = false;
  TextReading reading_;
};

bool TextReader::HasByte() {
  if (in_block_ < block_.size()) return true;
  block_ = original_.NextBlock();
  in_block_ = 0;
  return !block_.empty();
}

uint64_t TextReader::CountToEnd() {
  uint64_t size = position_ + (block_.size() - in_block_);
  while (true) {
    block_ = original_.NextBlock();
    if (block_.empty()) break;
    size += block_.size();
  }
  in_block_ = 0;
  return size;
}

TextReading TextReader::Read() {
  while (!full_ && !AtEnd()) ReadLine();
  if (!full_ && HasByte()) {
    reading_.changes.push_back(
        {ChangeKind::kEndMarkCutsRest, position_, position_, reading_.result.size(), 0, 0, false});
  }
  reading_.original_size = CountToEnd();
  // What is left out behind the end mark or past what DEBUG holds: the rest.
  if (!reading_.changes.empty()) {
    TextChange& last = reading_.changes.back();
    if (last.kind == ChangeKind::kEndMarkCutsRest || last.kind == ChangeKind::kPastSegmentEnd) {
      last.removed = reading_.original_size - last.at;
    }
  }
  return std::move(reading_);
}

// One line: its bytes up to a CR that ends it, or to the end of the input.
void TextReader::ReadLine() {
  line_holds_line_feed_ = false;
  while (!full_ && !AtEnd()) {
    const char byte = Current();
    if (byte == kCarriageReturn) {
      EndLineAtCr();
      return;
    }
    if (byte == kNul) {
      DropNuls();
    } else if (byte == kLineFeed) {
      ReadLineFeeds();
    } else if (Keep(byte)) {
      Advance();
    }
  }
  if (full_) return;
  // The input ended inside the line.
  const uint64_t end = position_;
  if (Add(ChangeKind::kLastLineGainsLineEnd, end, "\r\n")) {
    reading_.changes.back().in_line_with_line_feeds = line_holds_line_feed_;
  }
}

// A line feed is data; so are the line feeds right behind it and one CR
// right behind them, which then does not end the line.
void TextReader::ReadLineFeeds() {
  line_holds_line_feed_ = true;
  while (!AtEnd() && Current() == kLineFeed) {
    if (!Keep(kLineFeed)) return;
    Advance();
  }
  if (!AtEnd() && Current() == kCarriageReturn && Keep(kCarriageReturn)) Advance();
}

// The CR ends the line; a line feed right behind it is its partner, and
// without one the CR gains one.
void TextReader::EndLineAtCr() {
  const uint64_t cr = position_;
  if (!Keep(kCarriageReturn)) return;
  Advance();
  if (!AtEnd() && Current() == kLineFeed) {
    if (Keep(kLineFeed)) Advance();
    return;
  }
  Add(ChangeKind::kCrGainsLineFeed, cr, "\n");
}

bool TextReader::Keep(char byte) {
  if (reading_.result.size() >= kMostBytesRecreated) {
    NoteRestNotHeld(position_);
    return false;
  }
  reading_.result.push_back(byte);
  return true;
}

// Adds bytes the original does not hold, as one change placed where the
// original is at; a change none of whose bytes fit is not kept.
bool TextReader::Add(ChangeKind kind, uint64_t offset, std::string_view bytes) {
  const uint64_t at = kind == ChangeKind::kCrGainsLineFeed ? offset + 1 : offset;
  TextChange change{kind, offset, at, reading_.result.size(), 0, 0, false};
  for (const char byte : bytes) {
    if (reading_.result.size() >= kMostBytesRecreated) {
      if (change.added > 0) reading_.changes.push_back(change);
      NoteRestNotHeld(at);
      return change.added > 0;
    }
    reading_.result.push_back(byte);
    ++change.added;
  }
  reading_.changes.push_back(change);
  return true;
}

// A run of NUL bytes is one change of as many bytes.
void TextReader::DropNuls() {
  const uint64_t first = position_;
  while (HasByte() && Current() == kNul) Advance();
  reading_.changes.push_back(
      {ChangeKind::kNulDropped, first, first, reading_.result.size(), position_ - first, 0, false});
}

// How much is not held is known once the original is counted to its end.
void TextReader::NoteRestNotHeld(uint64_t at) {
  full_ = true;
  reading_.changes.push_back({ChangeKind::kPastSegmentEnd, at, at, reading_.result.size(), 0, 0, false});
}

}  // namespace

TextReading ReadAsText(OriginalBytes& original) { return TextReader(original).Read(); }

TextReading ReadAsText(std::string_view original) {
  BytesInMemory bytes(original);
  return ReadAsText(bytes);
}

uint64_t OriginalOffsetOf(const TextReading& reading, uint64_t result_offset) {
  // Between changes, result and original advance together.
  uint64_t original = result_offset;
  for (const TextChange& change : reading.changes) {
    if (change.result_offset > result_offset) break;
    if (result_offset < change.result_offset + change.added) return change.at;
    original = original + change.removed - change.added;
  }
  return original;
}

}  // namespace check
