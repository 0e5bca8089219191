// The words of an E or F row as DEBUG reads them, and the byte values of a
// row's list, for the files of the model of DEBUG alone (debug_model.cc and
// the files it is made of).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "check/debug_model.h"

namespace check {

// What a character is in a row: the value of a hex digit, either case; a
// separator (values of an E row may be parted by commas as well as blanks);
// or neither. A table, as every byte of every row goes through it.
inline constexpr uint8_t kSeparatorKind = 0x10;
inline constexpr uint8_t kOtherKind = 0x20;
inline constexpr std::array<uint8_t, 256> kRowCharKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds.fill(kOtherKind);
  for (int digit = 0; digit < 10; ++digit) kinds['0' + digit] = static_cast<uint8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    kinds['A' + digit] = kinds['a' + digit] = static_cast<uint8_t>(10 + digit);
  }
  for (const char ch : {' ', '\t', ','}) kinds[static_cast<unsigned char>(ch)] = kSeparatorKind;
  return kinds;
}();

inline uint8_t KindOf(char ch) { return kRowCharKinds[static_cast<unsigned char>(ch)]; }

// DEBUG takes at most four hex digits, leading zeros included.
inline constexpr size_t kMostHexDigits = 4;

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

// Whether `word` is one or more hex digits, either case; and the value of one
// that is (past eight digits it wraps).
bool IsHexWord(std::string_view word);
uint32_t HexValueOf(std::string_view word);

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
                                      std::vector<uint8_t>& values);

// The same, every word read by RowWords::Next alone, without the shorter
// path ReadByteValues takes for two-digit words: what the two must agree on.
std::optional<Refusal> ReadByteValuesThroughNext(std::string_view text, std::string_view line_text,
                                                 std::vector<uint8_t>& values);

}  // namespace check
