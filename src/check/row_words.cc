// Byte values read from the words of a row, and what refuses a row.
#include "check/row_words.h"

#include <algorithm>

#include "check/command_text.h"

namespace check {
namespace {

bool IsHexDigit(char ch) { return KindOf(ch) < kSeparatorKind; }

// What refuses the row at `word`, when anything does.
std::optional<Refusal> RefusalOf(const RowWord& word, std::string_view line_text) {
  if (word.text.front() == '\'' || word.text.front() == '"') {
    return Refusal{FindingKind::kNotFollowed, TrimBlanks(line_text)};  // a quoted string
  }
  if (!word.IsByteValue()) return Refusal{FindingKind::kBadByteValue, word.text};
  return std::nullopt;
}

}  // namespace

bool IsHexWord(std::string_view word) { return !word.empty() && std::ranges::all_of(word, IsHexDigit); }

uint32_t HexValueOf(std::string_view word) {
  uint32_t value = 0;
  for (const char ch : word) value = (value << 4) | KindOf(ch);
  return value;
}

std::optional<Refusal> ReadByteValues(std::string_view text, std::string_view line_text,
                                      std::vector<uint8_t>& values) {
  values.clear();
  RowWords words(text);
  RowWord word;
  // Two-digit words, all that hexscrib's rows hold, by the shorter path first
  // (what it saves: bench/README.md, "the two-digit path of the check's model").
  uint8_t value = 0;
  while (true) {
    if (words.NextTwoDigitValue(value)) {
      values.push_back(value);
      continue;
    }
    if (!words.Next(word)) return std::nullopt;
    if (std::optional<Refusal> refusal = RefusalOf(word, line_text)) return refusal;
    values.push_back(static_cast<uint8_t>(word.value));
  }
}

std::optional<Refusal> ReadByteValuesThroughNext(std::string_view text, std::string_view line_text,
                                                 std::vector<uint8_t>& values) {
  values.clear();
  RowWords words(text);
  RowWord word;
  while (words.Next(word)) {
    if (std::optional<Refusal> refusal = RefusalOf(word, line_text)) return refusal;
    values.push_back(static_cast<uint8_t>(word.value));
  }
  return std::nullopt;
}

}  // namespace check
