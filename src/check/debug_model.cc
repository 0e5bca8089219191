// Replays a script line by line, for one generation of DEBUG or for both in step.
#include "check/debug_model.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "check/script_lines.h"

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

// Values of an E row may be parted by commas as well as blanks.
bool IsSeparator(char ch) { return IsBlank(ch) || ch == ','; }

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Into `words`, which is emptied first: a replayer keeps one vector for the
// words of every row rather than making one per line.
template <typename Parts>
void SplitWordsInto(std::string_view text, Parts parts, std::vector<std::string_view>& words) {
  words.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && parts(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !parts(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
}

template <typename Parts>
std::vector<std::string_view> SplitWords(std::string_view text, Parts parts) {
  std::vector<std::string_view> words;
  SplitWordsInto(text, parts, words);
  return words;
}

// The value of each hex digit, either case; 0xFF for every other byte. A
// table, as every byte of every row goes through it twice, once for each
// generation.
constexpr std::array<uint8_t, 256> kHexDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int digit = 0; digit < 10; ++digit) values['0' + digit] = static_cast<uint8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    values['A' + digit] = values['a' + digit] = static_cast<uint8_t>(10 + digit);
  }
  return values;
}();

std::optional<uint8_t> HexDigitValue(char ch) {
  const uint8_t value = kHexDigitValues[static_cast<unsigned char>(ch)];
  if (value == 0xFF) return std::nullopt;
  return value;
}

bool IsHexWord(std::string_view word) {
  if (word.empty()) return false;
  for (const char ch : word) {
    if (!HexDigitValue(ch)) return false;
  }
  return true;
}

// DEBUG takes at most four hex digits, leading zeros included.
constexpr size_t kMostHexDigits = 4;

uint32_t HexValueOf(std::string_view word) {
  uint32_t value = 0;
  for (const char ch : word) value = (value << 4) | *HexDigitValue(ch);
  return value;
}

// A byte value as DEBUG takes one: one to four hex digits, at most FF.
std::optional<uint8_t> ByteValueOf(std::string_view word) {
  if (word.empty() || word.size() > kMostHexDigits) return std::nullopt;
  uint32_t value = 0;
  for (const char ch : word) {
    const std::optional<uint8_t> digit = HexDigitValue(ch);
    if (!digit) return std::nullopt;
    value = (value << 4) | *digit;
  }
  if (value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (UpperCase(tail[i]) != suffix[i]) return false;
  }
  return true;
}

class Replayer {
 public:
  Replayer(Generation generation, ReplayListener& listener)
      : generation_(generation),
        traits_(TraitsOf(generation)),
        listener_(listener),
        memory_(kSegmentSize, 0),
        stored_by_(kSegmentSize, 0) {}

  // Does nothing once DEBUG reads no further line.
  void Run(const ScriptLine& line);
  // The findings at the script's end, whose last line has `last_line_number`.
  void Finish(uint32_t last_line_number);
  bool quit() const { return quit_; }

 private:
  // False once DEBUG reads no further line.
  bool RunLine(const ScriptLine& line);
  void Note(FindingKind kind, const ScriptLine& line, std::string_view subject = {}, uint64_t number = 0,
            uint64_t count = 0);
  void NoteLineFeedLineEnds(const ScriptLine& line);
  bool RunCommand(const ScriptLine& line, std::string_view text);
  void Enter(const ScriptLine& line, std::string_view rest);
  void Fill(const ScriptLine& line, std::string_view rest);
  // The values of a row or a fill pattern into values_; false when DEBUG
  // refuses them.
  bool TakeByteValues(const ScriptLine& line, std::span<const std::string_view> words);
  void StoreRow(const ScriptLine& line, uint32_t address);
  void TakeName(const ScriptLine& line, std::string_view rest);
  void TakeRegister(const ScriptLine& line, std::string_view text, std::string_view rest);
  void TakeCxValue(const ScriptLine& line, std::string_view text);
  void WriteFile(const ScriptLine& line, std::string_view text, std::string_view rest);
  void CountUnstored(uint32_t length);

  Generation generation_;
  GenerationTraits traits_;
  ReplayListener& listener_;
  std::vector<uint8_t> memory_;
  std::vector<uint32_t> stored_by_;
  // The words and values of the line at hand, kept from line to line.
  std::vector<std::string_view> words_;
  std::vector<uint8_t> values_;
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
// the script is not to be reported as without one the user can see.
void Replayer::NoteLineFeedLineEnds(const ScriptLine& line) {
  for (const std::string_view part : SplitWords(line.text, [](char ch) { return ch == '\n'; })) {
    const std::string_view command = TrimBlanks(part);
    if (command.empty()) continue;
    write_among_line_feeds_ = write_among_line_feeds_ || UpperCase(command.front()) == 'W';
    quit_among_line_feeds_ = quit_among_line_feeds_ || UpperCase(command.front()) == 'Q';
  }
  Note(FindingKind::kLineFeedLineEnd, line, {}, static_cast<uint64_t>(std::ranges::count(line.text, '\n')));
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
  SplitWordsInto(rest, [](char ch) { return IsSeparator(ch); }, words_);
  const std::vector<std::string_view>& words = words_;
  if (words.empty()) {
    Note(FindingKind::kNoAddress, line);
    return;
  }
  const std::string_view address_word = words.front();
  if (address_word.find(':') != std::string_view::npos) {
    Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));  // a segment of its own
    return;
  }
  if (!IsHexWord(address_word)) {
    Note(FindingKind::kBadAddress, line, address_word);
    return;
  }
  if (address_word.size() > kMostHexDigits) {
    Note(FindingKind::kFiveDigitAddress, line, address_word);
    return;
  }
  if (words.size() == 1) {
    // DEBUG shows the byte there and waits for a new value from the next line.
    Note(FindingKind::kAsksForBytes, line, address_word);
    next_line_taken_ = true;
    return;
  }
  if (!TakeByteValues(line, std::span<const std::string_view>(words).subspan(1))) return;
  const uint32_t address = HexValueOf(address_word);
  if (address + values_.size() > kSegmentSize) {
    Note(FindingKind::kRowPastSegment, line, address_word, values_.size());
    if (!traits_.wraps_past_segment) return;
  }
  StoreRow(line, address);
}

// F START END LIST or F START L LENGTH LIST: the range filled with the
// list's values, repeated; both generations alike. Any other form (a segment,
// a quoted string, a range that runs past FFFF or ends before it starts) is
// one the model does not follow.
void Replayer::Fill(const ScriptLine& line, std::string_view rest) {
  SplitWordsInto(rest, [](char ch) { return IsSeparator(ch); }, words_);
  const std::vector<std::string_view>& words = words_;
  const auto is_number = [](std::string_view word) { return IsHexWord(word) && word.size() <= kMostHexDigits; };
  const bool length_form = words.size() >= 2 && words[1].size() == 1 && UpperCase(words[1].front()) == 'L';
  const size_t list_start = length_form ? 3 : 2;
  if (words.size() <= list_start || !is_number(words[0]) || !is_number(words[list_start - 1])) {
    Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));
    return;
  }
  const uint32_t start = HexValueOf(words[0]);
  const uint32_t bound = HexValueOf(words[list_start - 1]);
  const uint32_t end = length_form ? start + bound : bound + 1;  // one past the last byte filled
  if (end <= start || end > kSegmentSize) {
    Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));
    return;
  }
  if (!TakeByteValues(line, std::span<const std::string_view>(words).subspan(list_start))) return;
  for (uint32_t offset = start; offset < end; ++offset) {
    memory_[offset] = values_[(offset - start) % values_.size()];
    stored_by_[offset] = line.first_number;
  }
  stored_since_write_ = true;
}

// The values of a row, or nothing when DEBUG refuses the row: it stores no
// byte of a row with a word that is no byte value.
bool Replayer::TakeByteValues(const ScriptLine& line, std::span<const std::string_view> words) {
  values_.clear();
  for (const std::string_view word : words) {
    if (word.front() == '\'' || word.front() == '"') {
      Note(FindingKind::kNotFollowed, line, TrimBlanks(line.text));  // a quoted string
      return false;
    }
    const std::optional<uint8_t> value = ByteValueOf(word);
    if (!value) {
      Note(FindingKind::kBadByteValue, line, word);
      return false;
    }
    values_.push_back(*value);
  }
  return true;
}

void Replayer::StoreRow(const ScriptLine& line, uint32_t address) {
  for (size_t i = 0; i < values_.size(); ++i) {
    const size_t offset = (address + i) % kSegmentSize;
    memory_[offset] = values_[i];
    stored_by_[offset] = line.first_number;
  }
  stored_since_write_ = true;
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
  write.bytes = std::string_view(reinterpret_cast<const char*>(memory_.data()) + kWriteStart, length);
  write.stored_by = std::span<const uint32_t>(stored_by_).subspan(kWriteStart, length);
  write.line = line.first_number;
  write.length_line = cx_line_;
  write.refused_length_line = cx_refused_line_;
  listener_.OnWrite(generation_, write);
  wrote_ = true;
  stored_since_write_ = false;
  written_length_ = length;
}

void Replayer::CountUnstored(uint32_t length) {
  unstored_ = 0;
  for (uint32_t offset = kWriteStart; offset < kWriteStart + length; ++offset) {
    if (stored_by_[offset] != 0) continue;
    if (unstored_ == 0) first_unstored_ = offset;
    ++unstored_;
  }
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
    file.stored_by.assign(write.stored_by.begin(), write.stored_by.end());
  }
  file.line = write.line;
  file.length_line = write.length_line;
  file.refused_length_line = write.refused_length_line;
}

Quits ReplayBothGenerations(std::string_view script, ReplayListener& listener) {
  Replayer older(Generation::kOlder, listener);
  Replayer newer(Generation::kNewer, listener);
  ReplayLines(script, {&older, &newer});
  return {older.quit(), newer.quit()};
}

bool ReplayGeneration(std::string_view script, Generation generation, ReplayListener& listener) {
  Replayer replayer(generation, listener);
  ReplayLines(script, {&replayer});
  return replayer.quit();
}

}  // namespace check
