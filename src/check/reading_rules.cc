// Reads a file as HEXSCRIB reads text, one line at a time, noting each change.
#include "check/reading_rules.h"

namespace check {
namespace {

constexpr char kNul = '\0';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndMark = '\x1A';

// Walks the original once, building the result and the list of changes, and
// stops at the end mark or when the result is full.
class TextReader {
 public:
  explicit TextReader(std::string_view original) : original_(original) {}

  TextReading Read();

 private:
  bool AtEnd() const { return position_ >= original_.size() || original_[position_] == kEndMark; }
  char Current() const { return original_[position_]; }
  void ReadLine();
  void ReadLineFeeds();
  void EndLineAtCr();
  // False when the result is full: the reading stops there.
  bool Keep(char byte);
  bool Add(ChangeKind kind, uint64_t offset, std::string_view bytes);
  void DropNuls();
  void NoteRestNotHeld(uint64_t at);

  std::string_view original_;
  size_t position_ = 0;
  bool full_ = false;
  bool line_holds_line_feed_ = false;
  TextReading reading_;
};

TextReading TextReader::Read() {
  while (!full_ && !AtEnd()) ReadLine();
  if (!full_ && position_ < original_.size()) {
    reading_.changes.push_back({ChangeKind::kEndMarkCutsRest, position_, position_, reading_.result.size(),
                                original_.size() - position_, 0, false});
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
      ++position_;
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
    ++position_;
  }
  if (!AtEnd() && Current() == kCarriageReturn && Keep(kCarriageReturn)) ++position_;
}

// The CR ends the line; a line feed right behind it is its partner, and
// without one the CR gains one.
void TextReader::EndLineAtCr() {
  const uint64_t cr = position_;
  if (!Keep(kCarriageReturn)) return;
  ++position_;
  if (!AtEnd() && Current() == kLineFeed) {
    if (Keep(kLineFeed)) ++position_;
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
  while (position_ < original_.size() && original_[position_] == kNul) ++position_;
  reading_.changes.push_back(
      {ChangeKind::kNulDropped, first, first, reading_.result.size(), position_ - first, 0, false});
}

void TextReader::NoteRestNotHeld(uint64_t at) {
  full_ = true;
  reading_.changes.push_back(
      {ChangeKind::kPastSegmentEnd, at, at, reading_.result.size(), original_.size() - at, 0, false});
}

}  // namespace

TextReading ReadAsText(std::string_view original) { return TextReader(original).Read(); }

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
