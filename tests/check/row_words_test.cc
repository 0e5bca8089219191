// The byte values of a row's words, read by the two-digit path and the
// general one: whatever the words, both give the same values and refusals.
#include "check/row_words.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using check::FindingKind;

// The line a row is part of, the subject of a refusal the model does not follow.
constexpr std::string_view kLineText = "  the line\t";
constexpr std::string_view kTrimmedLineText = "the line";

struct Reading {
  std::optional<FindingKind> refusal;
  std::string subject;
  std::vector<uint8_t> values;
};

using ReadValues = std::optional<check::Refusal> (*)(std::string_view, std::string_view, std::vector<uint8_t>&);

// The row is copied to a buffer of its own size, so that the sanitizer sees a
// read past its end; the values start out holding something, to be emptied.
Reading ReadWith(ReadValues read, std::string_view rest) {
  const std::vector<char> buffer(rest.begin(), rest.end());
  Reading reading;
  reading.values = {0xEE, 0xEE};
  const std::optional<check::Refusal> refusal =
      read(std::string_view(buffer.data(), buffer.size()), kLineText, reading.values);
  if (refusal) {
    reading.refusal = refusal->kind;
    reading.subject = refusal->subject;
  }
  return reading;
}

// Both ways read `rest` alike: the same refusal, the same subject, the same values.
void ExpectBothWaysAgree(std::string_view rest, const Reading& two_digit, const Reading& through_next) {
  EXPECT_EQ(two_digit.refusal, through_next.refusal) << '"' << rest << '"';
  EXPECT_EQ(two_digit.subject, through_next.subject) << '"' << rest << '"';
  EXPECT_EQ(two_digit.values, through_next.values) << '"' << rest << '"';
}

struct ValuesCase {
  std::string rest;
  std::vector<uint8_t> values;         // when nothing refuses the row
  std::optional<FindingKind> refusal;  // else what does
  std::string subject;
};

// Every kind of word the general reading tells apart.
TEST(RowWords, BothWaysReadEveryKindOfWordAlike) {
  constexpr auto kBad = FindingKind::kBadByteValue;
  constexpr auto kQuoted = FindingKind::kNotFollowed;
  const std::string line(kTrimmedLineText);
  const ValuesCase cases[] = {
      {"41 4f 4F aB", {0x41, 0x4F, 0x4F, 0xAB}, {}, ""},
      {"4", {0x04}, {}, ""},
      {"4 F a", {0x04, 0x0F, 0x0A}, {}, ""},
      {"041 0fF", {0x41, 0xFF}, {}, ""},
      {"0041 00ff", {0x41, 0xFF}, {}, ""},
      {"00 000 0000 01", {0x00, 0x00, 0x00, 0x01}, {}, ""},
      {"123", {}, kBad, "123"},
      {"41 0100", {}, kBad, "0100"},
      {"00041", {}, kBad, "00041"},
      {"41 00041 42", {}, kBad, "00041"},
      {"123456789", {}, kBad, "123456789"},
      {"100", {}, kBad, "100"},
      {"1FF 42", {}, kBad, "1FF"},
      {"ffff", {}, kBad, "ffff"},
      {"4G", {}, kBad, "4G"},
      {"G4", {}, kBad, "G4"},
      {"41G 42", {}, kBad, "41G"},
      {"41 42:", {}, kBad, "42:"},
      {"41 42'", {}, kBad, "42'"},
      {"-1", {}, kBad, "-1"},
      {"4\x80", {}, kBad, "4\x80"},
      {"'AB'", {}, kQuoted, line},
      {"41 \"B\" 43", {}, kQuoted, line},
      {"41 '", {}, kQuoted, line},
      {"1FF 'B'", {}, kBad, "1FF"},
      {"4G 'A'", {}, kBad, "4G"},
      {"41\t42,43 , 44", {0x41, 0x42, 0x43, 0x44}, {}, ""},
      {",41,,42,", {0x41, 0x42}, {}, ""},
      {"\t4\t", {0x04}, {}, ""},
      {"4 1", {0x04, 0x01}, {}, ""},
      {"41", {0x41}, {}, ""},
      {"41 ", {0x41}, {}, ""},
      {"41,", {0x41}, {}, ""},
      {"4,", {0x04}, {}, ""},
      {"", {}, {}, ""},
      {" \t,,", {}, {}, ""},
      {",", {}, {}, ""},
  };
  for (const ValuesCase& c : cases) {
    const Reading two_digit = ReadWith(check::ReadByteValues, c.rest);
    const Reading through_next = ReadWith(check::ReadByteValuesThroughNext, c.rest);
    ExpectBothWaysAgree(c.rest, two_digit, through_next);
    for (const Reading* reading : {&two_digit, &through_next}) {
      EXPECT_EQ(reading->refusal, c.refusal) << '"' << c.rest << '"';
      EXPECT_EQ(reading->subject, c.subject) << '"' << c.rest << '"';
      if (!c.refusal) {
        EXPECT_EQ(reading->values, c.values) << '"' << c.rest << '"';
      }
    }
  }
}

// Every row of up to four characters drawn from those that part the two
// readings: digits of both cases, a non-hex letter, each separator, both
// quotes, a colon and a byte past ASCII.
TEST(RowWords, BothWaysReadEveryShortRowAlike) {
  const std::string_view characters = "09afAFgG \t,'\":\x80";
  std::vector<std::string> rows = {""};
  for (size_t length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& row : rows) {
      if (row.size() != length - 1) continue;
      for (const char ch : characters) longer.push_back(row + ch);
    }
    rows.insert(rows.end(), longer.begin(), longer.end());
  }
  ASSERT_EQ(rows.size(), 1u + 15u + 15u * 15u + 15u * 15u * 15u + 15u * 15u * 15u * 15u);
  for (const std::string& row : rows) {
    ExpectBothWaysAgree(row, ReadWith(check::ReadByteValues, row), ReadWith(check::ReadByteValuesThroughNext, row));
  }
}

}  // namespace
