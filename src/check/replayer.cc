// What each command of a script does to one generation's DEBUG.
#include "check/replayer.h"

#include <algorithm>
#include <utility>

#include "check/command_text.h"
#include "check/entry_rows.h"
#include "check/row_words.h"
#include "check/script_lines.h"

namespace check {
namespace {

GenerationTraits TraitsOf(Generation generation) {
  if (generation == Generation::kOlder) return {kOlderLineLimit, false, true};
  return {kNewerLineLimit, true, false};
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

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (UpperCase(tail[i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

Replayer::Replayer(Generation generation, ReplayListener& listener, EntryRowCache& entry_rows,
                   std::shared_ptr<Segment> segment)
    : generation_(generation),
      traits_(TraitsOf(generation)),
      listener_(listener),
      entry_rows_(entry_rows),
      segment_(std::move(segment)) {}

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

}  // namespace check
