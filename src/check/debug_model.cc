// Replays a script line by line, for one generation of DEBUG or for both in step.
#include "check/debug_model.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "check/script_lines.h"
#include "check/store_lines.h"

namespace check {
namespace {

struct GenerationTraits {
  size_t kept_characters;       // of a command line
  bool longer_line_ends_input;  // else the rest is dropped without an error
  bool wraps_past_segment;      // else a row past FFFF is refused
};

GenerationTraits TraitsOf(Generation generation) {
  if (generation == Generation::kOlder) return {kOlderLineLimit, false, true};
  return {kNewerLineLimit, true, false};
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

template <typename Parts>
std::vector<std::string_view> SplitWords(std::string_view text, Parts parts) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && parts(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !parts(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// What a character is in a row: the value of a hex digit, either case; a
// separator (values of an E row may be parted by commas as well as blanks);
// or neither. A table, as every byte of every row goes through it.
constexpr uint8_t kSeparatorKind = 0x10;
constexpr uint8_t kOtherKind = 0x20;
constexpr std::array<uint8_t, 256> kRowCharKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds.fill(kOtherKind);
  for (int digit = 0; digit < 10; ++digit) kinds['0' + digit] = static_cast<uint8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    kinds['A' + digit] = kinds['a' + digit] = static_cast<uint8_t>(10 + digit);
  }
  for (const char ch : {' ', '\t', ','}) kinds[static_cast<unsigned char>(ch)] = kSeparatorKind;
  return kinds;
}();

uint8_t KindOf(char ch) { return kRowCharKinds[static_cast<unsigned char>(ch)]; }
bool IsHexDigit(char ch) { return KindOf(ch) < kSeparatorKind; }

// DEBUG takes at most four hex digits, leading zeros included.
constexpr size_t kMostHexDigits = 4;

// A word of an E or F row, with what DEBUG reads from it: whether it is all
// hex digits and, when it is and has at most four, its value.
struct RowWord {
  std::string_view text;
  bool hex = false;
  uint32_t value = 0;

  bool IsNumber() const { return hex && text.size() <= kMostHexDigits; }
  bool IsByteValue() const { return IsNumber() && value <= 0xFF; }
};

// The words of an E or F row one at a time, each read in the same pass that
// finds its end: blanks, tabs and commas part them.
class RowWords {
 public:
  explicit RowWords(std::string_view text) : text_(text) {}

  // The next word; false after the last.
  bool Next(RowWord& word) {
    const size_t start = SeparatorsEnd(at_);
    size_t at = start;
    bool hex = true;
    uint32_t value = 0;  // wraps past eight digits, where IsNumber() is false
    for (; at < text_.size(); ++at) {
      const uint8_t kind = KindOf(text_[at]);
      if (kind == kSeparatorKind) break;
      hex = hex && kind < kSeparatorKind;
      value = (value << 4) | (kind & 0x0F);
    }
    at_ = at;
    if (at == start) return false;
    word = RowWord{text_.substr(start, at - start), hex, value};
    return true;
  }
  bool AtEnd() {
    at_ = SeparatorsEnd(at_);
    return at_ == text_.size();
  }
  // The words not yet read.
  std::string_view Rest() const { return text_.substr(at_); }
  // Takes the next word into `value` when it is two hex digits, the word a
  // row of hexscrib's holds; false, taking nothing, for any other word.
  bool NextTwoDigitValue(uint8_t& value) {
    const size_t start = SeparatorsEnd(at_);
    if (text_.size() - start < 2) return false;
    const uint8_t high = KindOf(text_[start]);
    const uint8_t low = KindOf(text_[start + 1]);
    const bool ends = start + 2 == text_.size() || KindOf(text_[start + 2]) == kSeparatorKind;
    if (high >= kSeparatorKind || low >= kSeparatorKind || !ends) return false;
    value = static_cast<uint8_t>(high << 4 | low);
    at_ = start + 2;
    return true;
  }

 private:
  size_t SeparatorsEnd(size_t at) const {
    while (at < text_.size() && KindOf(text_[at]) == kSeparatorKind) ++at;
    return at;
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool IsHexWord(std::string_view word) { return !word.empty() && std::ranges::all_of(word, IsHexDigit); }

uint32_t HexValueOf(std::string_view word) {
  uint32_t value = 0;
  for (const char ch : word) value = (value << 4) | KindOf(ch);
  return value;
}

// A finding that refuses a row before any byte of it is stored.
struct Refusal {
  FindingKind kind{};
  std::string_view subject;
};

// The words of `text` as byte values into `values`, which is emptied first,
// or what refuses the row: DEBUG stores no byte of a row with a word that is
// no byte value. `line_text` is the whole line, the subject of a refusal
// DEBUG's model does not follow.
std::optional<Refusal> ReadByteValues(std::string_view text, std::string_view line_text,
                                      std::vector<uint8_t>& values) {
  values.clear();
  RowWords words(text);
  RowWord word;
  // Two-digit words first: on a 60 KB file, 75 instructions a value went to
  // 42, and the whole run of hexscrib-exact from 10.1 to 8.1 million.
  uint8_t value = 0;
  while (true) {
    if (words.NextTwoDigitValue(value)) {
      values.push_back(value);
      continue;
    }
    if (!words.Next(word)) break;
    if (word.text.front() == '\'' || word.text.front() == '"') {
      return Refusal{FindingKind::kNotFollowed, TrimBlanks(line_text)};  // a quoted string
    }
    if (!word.IsByteValue()) return Refusal{FindingKind::kBadByteValue, word.text};
    values.push_back(static_cast<uint8_t>(word.value));
  }
  return std::nullopt;
}

// What an E line asks for, the same for every generation that reads the same
// text: a refusal (DEBUG asking for the bytes counts as one), or an address
// and the values to store there.
struct EntryRow {
  std::optional<Refusal> refusal;
  std::string_view address_word;
  uint32_t address = 0;
  std::vector<uint8_t> values;
};

// `rest` follows the E; `line_text` is the whole line.
void ReadEntryRow(std::string_view rest, std::string_view line_text, EntryRow& row) {
  row.refusal.reset();
  row.values.clear();
  RowWords words(rest);
  RowWord address;
  if (!words.Next(address)) {
    row.refusal = Refusal{FindingKind::kNoAddress, {}};
    return;
  }
  row.address_word = address.text;
  row.address = address.value;
  if (address.text.find(':') != std::string_view::npos) {
    row.refusal = Refusal{FindingKind::kNotFollowed, TrimBlanks(line_text)};  // a segment of its own
  } else if (!address.hex) {
    row.refusal = Refusal{FindingKind::kBadAddress, address.text};
  } else if (!address.IsNumber()) {
    row.refusal = Refusal{FindingKind::kFiveDigitAddress, address.text};
  } else if (words.AtEnd()) {
    // DEBUG shows the byte there and waits for a new value from the next line.
    row.refusal = Refusal{FindingKind::kAsksForBytes, address.text};
  } else {
    row.refusal = ReadByteValues(words.Rest(), line_text, row.values);
  }
}

// The E row read last, kept by where its text lies in the script: both
// generations read a line of up to 79 characters as the same text, and the
// second one takes the row as the first one read it. Views into the one
// script that start at the same place and are as long hold the same text.
class EntryRowCache {
 public:
  const EntryRow& Read(std::string_view rest, std::string_view line_text) {
    if (!held_ || rest.data() != rest_.data() || rest.size() != rest_.size()) {
      ReadEntryRow(rest, line_text, row_);
      rest_ = rest;
      held_ = true;
    }
    return row_;
  }

 private:
  bool held_ = false;
  std::string_view rest_;
  EntryRow row_;
};

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (UpperCase(tail[i]) != suffix[i]) return false;
  }
  return true;
}

// DEBUG's segment: its bytes and, for each, the line of the E row or F that
// stored it.
struct Segment {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kSegmentSize, 0);
  StoreLines lines;
  uint32_t last_store_line = 0;  // of the last E row or F stored here
};

// Replayers given the same segment share it until one of them owns a copy.
// Up to the first line that the two generations read differently (a line of
// more than 79 characters, or a row past FFFF) they store the same bytes in
// the same places, so one segment serves both, and the second of them skips
// a row or an F the first has stored (an F of the whole segment is 64 KiB).
// Sharing spares the 80 pages of a second segment, each a page fault at
// first touch: on the machine measured, 260 pages touched took 0.6 ms, and a
// run of hexscrib-exact on a 60 KB file takes about 210 in all.
class Replayer {
 public:
  Replayer(Generation generation, ReplayListener& listener, EntryRowCache& entry_rows,
           std::shared_ptr<Segment> segment)
      : generation_(generation),
        traits_(TraitsOf(generation)),
        listener_(listener),
        entry_rows_(entry_rows),
        segment_(std::move(segment)) {}

  // Does nothing once DEBUG reads no further line.
  void Run(const ScriptLine& line);
  // The findings at the script's end, whose last line has `last_line_number`.
  void Finish(uint32_t last_line_number);
  bool quit() const { return quit_; }

 private:
  // False once DEBUG reads no further line.
  bool RunLine(const ScriptLine& line);
  // A segment of its own from here on, a copy of the shared one.
  void OwnSegment();
  void Note(FindingKind kind, const ScriptLine& line, std::string_view subject = {}, uint64_t number = 0,
            uint64_t count = 0);
  void NoteLineFeedLineEnds(const ScriptLine& line);
  bool RunCommand(const ScriptLine& line, std::string_view text);
  void Enter(const ScriptLine& line, std::string_view rest);
  void Fill(const ScriptLine& line, std::string_view rest);
  // The range from `start` to one before `end` with fill_values_, repeated.
  void FillRange(uint32_t start, uint32_t end);
  void StoreRow(const ScriptLine& line, uint32_t address, std::span<const uint8_t> values);
  // `values` from `offset` on, which they do not run past the segment's end.
  void StoreAt(uint32_t offset, std::span<const uint8_t> values, uint32_t line_number);
  // Whether the other generation stored this line in the segment they share.
  bool StoredAlready(const ScriptLine& line);
  void TakeName(const ScriptLine& line, std::string_view rest);
  void TakeRegister(const ScriptLine& line, std::string_view text, std::string_view rest);
  void TakeCxValue(const ScriptLine& line, std::string_view text);
  void WriteFile(const ScriptLine& line, std::string_view text, std::string_view rest);
  void CountUnstored(uint32_t length);

  Generation generation_;
  GenerationTraits traits_;
  ReplayListener& listener_;
  EntryRowCache& entry_rows_;
  std::shared_ptr<Segment> segment_;
  // The values of an F line, kept from line to line.
  std::vector<uint8_t> fill_values_;
  std::optional<std::string> name_;
  uint32_t name_line_ = 0;  // of the N that set name_
  uint16_t cx_ = 0;  // BX stays 0, so CX alone is the length W writes
  uint32_t cx_line_ = 0;
  uint32_t cx_refused_line_ = 0;
  bool cx_value_next_ = false;
  bool next_line_taken_ = false;  // by a prompt the model does not follow
  bool reading_ = true;
  bool quit_ = false;
  bool saw_write_ = false;
  // A W or Q on lines that end in LF alone: there, though DEBUG runs neither.
  bool write_among_line_feeds_ = false;
  bool quit_among_line_feeds_ = false;
  // What the last W that wrote a file wrote, so that a W of the same bytes
  // again costs nothing to count.
  bool wrote_ = false;
  bool stored_since_write_ = false;
  uint32_t written_length_ = 0;
  uint64_t unstored_ = 0;
  uint32_t first_unstored_ = 0;
};

void Replayer::Note(FindingKind kind, const ScriptLine& line, std::string_view subject, uint64_t number,
                    uint64_t count) {
  listener_.OnFinding(generation_,
                      Finding{kind, line.first_number, line.last_number, std::string(subject), number, count});
}

void Replayer::OwnSegment() {
  if (segment_.use_count() > 1) segment_ = std::make_shared<Segment>(*segment_);
}

void Replayer::Run(const ScriptLine& line) {
  if (reading_) reading_ = RunLine(line);
}

bool Replayer::RunLine(const ScriptLine& line) {
  if (!line.ended && !line.holds_line_feed && TrimBlanks(line.text).empty()) return true;
  if (line.holds_line_feed || !line.ended) {
    // Either generation gets no usable command out of it; a prompt that
    // waited for the line gets nothing usable either.
    if (line.holds_line_feed) {
      NoteLineFeedLineEnds(line);
    } else {
      Note(FindingKind::kUnendedLine, line);
    }
    cx_value_next_ = false;
    next_line_taken_ = false;
    return true;
  }
  std::string_view text = line.text;
  if (text.size() > kOlderLineLimit) OwnSegment();  // the generations read it differently
  if (text.size() > traits_.kept_characters) {
    if (traits_.longer_line_ends_input) {
      Note(FindingKind::kLineEndsInput, line, {}, text.size());
      return false;
    }
    Note(FindingKind::kLineCut, line, {}, text.size());
    text = text.substr(0, traits_.kept_characters);
  }
  if (next_line_taken_) {
    next_line_taken_ = false;
    return true;
  }
  if (cx_value_next_) {
    cx_value_next_ = false;
    TakeCxValue(line, text);
    return true;
  }
  return RunCommand(line, text);
}

// The finding counts the line ends of LF alone. A W or Q on the editor lines
// is noted too: DEBUG runs neither, and the finding says so, but the end of
// the script is not to be reported as without one the user can see. The
// line is walked once, without a list of its parts: a script of LF line ends
// is one such line of up to 4 MiB.
void Replayer::NoteLineFeedLineEnds(const ScriptLine& line) {
  uint64_t line_feeds = 0;
  std::string_view rest = line.text;
  while (true) {
    const size_t end = rest.find('\n');
    const std::string_view command = TrimBlanks(rest.substr(0, end));
    if (!command.empty()) {
      write_among_line_feeds_ = write_among_line_feeds_ || UpperCase(command.front()) == 'W';
      quit_among_line_feeds_ = quit_among_line_feeds_ || UpperCase(command.front()) == 'Q';
    }
    if (end == std::string_view::npos) break;
    ++line_feeds;
    rest.remove_prefix(end + 1);
  }
  Note(FindingKind::kLineFeedLineEnd, line, {}, line_feeds);
}

bool Replayer::RunCommand(const ScriptLine& line, std::string_view text) {
  const std::string_view command = TrimBlanks(text);
  if (command.empty()) return true;  // DEBUG prompts again
  const std::string_view rest = command.substr(1);
  switch (UpperCase(command.front())) {
    case 'E':
      Enter(line, rest);
      return true;
    case 'F':
      Fill(line, rest);
      return true;
    case 'N':
      TakeName(line, rest);
      return true;
    case 'R':
      TakeRegister(line, command, rest);
      return true;
    case 'W':
      WriteFile(line, command, rest);
      return true;
    case 'Q':
      if (!TrimBlanks(rest).empty()) break;
      quit_ = true;
      return false;
    default:
      break;
  }
  Note(FindingKind::kNotFollowed, line, command);
  return true;
}

void Replayer::Enter(const ScriptLine& line, std::string_view rest) {
  const EntryRow& row = entry_rows_.Read(rest, line.text);
  if (row.refusal) {
    Note(row.refusal->kind, line, row.refusal->subject);
    if (row.refusal->kind == FindingKind::kAsksForBytes) next_line_taken_ = true;
    return;
  }
  if (row.address + row.values.size() > kSegmentSize) {
    OwnSegment();  // one generation stores the row, the other does not
    Note(FindingKind::kRowPastSegment, line, row.address_word, row.values.size());
    if (!traits_.wraps_past_segment) return;
  }
  StoreRow(line, row.address, row.values);
}

// F START END LIST or F START L LENGTH LIST: the range filled with the
// list's values, repeated; both generations alike. Any other form (a segment,
// a quoted string, a range that runs past FFFF or ends before it starts) is
// one the model does not follow.
void Replayer::Fill(const ScriptLine& line, std::string_view rest) {
  RowWords words(rest);
  RowWord start_word;
  RowWord bound_word;
  const bool two_words = words.Next(start_word) && words.Next(bound_word);
  const bool length_form =
      two_words && bound_word.text.size() == 1 && UpperCase(bound_word.text.front()) == 'L';
  const bool bound_read = two_words && (!length_form || words.Next(bound_word));
  if (!bound_read || words.AtEnd() || !start_word.IsNumber() || !bound_word.IsNumber()) {
    Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));
    return;
  }
  const uint32_t start = start_word.value;
  const uint32_t end = length_form ? start + bound_word.value : bound_word.value + 1;  // one past the last byte
  if (end <= start || end > kSegmentSize) {
    Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));
    return;
  }
  if (const std::optional<Refusal> refusal = ReadByteValues(words.Rest(), line.text, fill_values_)) {
    Note(refusal->kind == FindingKind::kBadByteValue ? FindingKind::kBadFillValue : refusal->kind, line,
         refusal->subject);
    return;
  }
  stored_since_write_ = true;
  if (StoredAlready(line)) return;
  FillRange(start, end);
  segment_->lines.Assign(start, end, line.first_number);
}

bool Replayer::StoredAlready(const ScriptLine& line) {
  if (segment_->last_store_line == line.first_number) return true;
  segment_->last_store_line = line.first_number;
  return false;
}

// The list once, then what is filled already copied behind it, doubling:
// "F 100 FFFF 0" is 17 copies rather than 65,280 stores.
void Replayer::FillRange(uint32_t start, uint32_t end) {
  const auto first = segment_->memory.begin() + start;
  const size_t length = end - start;
  size_t filled = std::min(length, fill_values_.size());
  std::copy_n(fill_values_.begin(), filled, first);
  while (filled < length) {
    const size_t more = std::min(filled, length - filled);
    std::copy_n(first, more, first + static_cast<std::ptrdiff_t>(filled));
    filled += more;
  }
}

// What runs past FFFF wraps round to 0000.
void Replayer::StoreRow(const ScriptLine& line, uint32_t address, std::span<const uint8_t> values) {
  stored_since_write_ = true;
  if (StoredAlready(line)) return;
  const size_t before_end = std::min<size_t>(values.size(), kSegmentSize - address);
  StoreAt(address, values.first(before_end), line.first_number);
  StoreAt(0, values.subspan(before_end), line.first_number);
}

void Replayer::StoreAt(uint32_t offset, std::span<const uint8_t> values, uint32_t line_number) {
  std::copy(values.begin(), values.end(), segment_->memory.begin() + offset);
  segment_->lines.Assign(offset, offset + static_cast<uint32_t>(values.size()), line_number);
}

// The name ends at the first blank; N alone clears it.
void Replayer::TakeName(const ScriptLine& line, std::string_view rest) {
  const std::vector<std::string_view> words = SplitWords(rest, IsBlank);
  name_ = words.empty() ? std::string() : std::string(words.front());
  name_line_ = line.first_number;
}

void Replayer::TakeRegister(const ScriptLine& line, std::string_view text, std::string_view rest) {
  const std::string_view name = TrimBlanks(rest);
  if (name.empty()) return;  // R alone shows the registers and changes nothing
  if (name.size() == 2 && UpperCase(name[0]) == 'C' && UpperCase(name[1]) == 'X') {
    cx_value_next_ = true;
    return;
  }
  // Another register, or a value on the same line: DEBUG may take the next
  // line as a value the model does not keep.
  Note(FindingKind::kNotFollowed, line, text);
  next_line_taken_ = true;
}

// An empty answer leaves CX as it is; a refused one too, with "^ Error".
void Replayer::TakeCxValue(const ScriptLine& line, std::string_view text) {
  const std::vector<std::string_view> words = SplitWords(text, IsBlank);
  if (words.empty()) return;
  if (words.size() > 1 || !IsHexWord(words.front())) {
    Note(FindingKind::kBadValue, line, TrimBlanks(text), cx_);
    cx_refused_line_ = line.first_number;
    return;
  }
  if (words.front().size() > kMostHexDigits) {
    Note(FindingKind::kFiveDigitValue, line, words.front(), cx_);
    cx_refused_line_ = line.first_number;
    return;
  }
  cx_ = static_cast<uint16_t>(HexValueOf(words.front()));
  cx_line_ = line.first_number;
  cx_refused_line_ = 0;
}

void Replayer::WriteFile(const ScriptLine& line, std::string_view text, std::string_view rest) {
  if (!TrimBlanks(rest).empty()) {
    Note(FindingKind::kNotFollowed, line, text);  // W with an address, a drive or sectors
    return;
  }
  saw_write_ = true;
  if (!name_) {
    Note(FindingKind::kNoName, line);
    return;
  }
  if (name_->empty()) {
    Note(FindingKind::kEmptyName, line, {}, name_line_);
    return;
  }
  if (EndsWithIgnoringCase(*name_, ".EXE") || EndsWithIgnoringCase(*name_, ".HEX")) {
    Note(FindingKind::kExeOrHexName, line, *name_);
    return;
  }
  uint32_t length = cx_;
  if (length > kMostBytesHeld) {
    Note(FindingKind::kWritesPastSegment, line, *name_, cx_);
    length = kMostBytesHeld;
  }
  Write write;
  write.same_bytes_as_previous = wrote_ && !stored_since_write_ && length == written_length_;
  if (!write.same_bytes_as_previous) CountUnstored(length);
  if (unstored_ > 0) Note(FindingKind::kUnstoredBytes, line, *name_, first_unstored_, unstored_);
  write.name = *name_;
  write.bytes = std::string_view(reinterpret_cast<const char*>(segment_->memory.data()) + kWriteStart, length);
  write.store_lines = &segment_->lines;
  write.line = line.first_number;
  write.length_line = cx_line_;
  write.refused_length_line = cx_refused_line_;
  listener_.OnWrite(generation_, write);
  wrote_ = true;
  stored_since_write_ = false;
  written_length_ = length;
}

void Replayer::CountUnstored(uint32_t length) {
  unstored_ = segment_->lines.CountUnstored(kWriteStart, kWriteStart + length);
  first_unstored_ = unstored_ == 0 ? 0 : segment_->lines.FirstUnstored(kWriteStart, kWriteStart + length);
}

void Replayer::Finish(uint32_t last_line_number) {
  const ScriptLine end{{}, last_line_number, last_line_number, false, true};
  if (!quit_ && !quit_among_line_feeds_) Note(FindingKind::kNoQuit, end);
  if (!saw_write_ && !write_among_line_feeds_) Note(FindingKind::kNoWrite, end);
}

// Feeds each line to every replayer in turn, then ends them all at the
// script's last line, which a replayer that stopped reading never saw.
void ReplayLines(std::string_view script, std::initializer_list<Replayer*> replayers) {
  ScriptLineReader reader(script);
  ScriptLine line;
  uint32_t last_number = 0;
  while (reader.Next(line)) {
    for (Replayer* replayer : replayers) replayer->Run(line);
    last_number = line.last_number;
  }
  for (Replayer* replayer : replayers) replayer->Finish(last_number);
}

}  // namespace

void KeepWrite(const Write& write, WrittenFile& file) {
  file.name = write.name;
  if (!write.same_bytes_as_previous) {
    file.bytes = write.bytes;
    file.stored_by = write.store_lines->Lines(kWriteStart, kWriteStart + static_cast<uint32_t>(write.bytes.size()));
  }
  file.line = write.line;
  file.length_line = write.length_line;
  file.refused_length_line = write.refused_length_line;
}

Quits ReplayBothGenerations(std::string_view script, ReplayListener& listener) {
  EntryRowCache entry_rows;
  const auto segment = std::make_shared<Segment>();
  Replayer older(Generation::kOlder, listener, entry_rows, segment);
  Replayer newer(Generation::kNewer, listener, entry_rows, segment);
  ReplayLines(script, {&older, &newer});
  return {older.quit(), newer.quit()};
}

bool ReplayGeneration(std::string_view script, Generation generation, ReplayListener& listener) {
  EntryRowCache entry_rows;
  Replayer replayer(generation, listener, entry_rows, std::make_shared<Segment>());
  ReplayLines(script, {&replayer});
  return replayer.quit();
}

}  // namespace check
