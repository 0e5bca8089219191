// What HEXSCRIB's reading of a file gives back, and where each change stands.
// The inputs are the cases where text reading is easy to get wrong: a CR or
// NUL right behind a line feed, a NUL between CR and LF, end marks after a
// line end, and the end of what DEBUG can hold.
#include "check/reading_rules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using check::ChangeKind;
using check::OriginalOffsetOf;
using check::ReadAsText;
using check::TextReading;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

struct Placed {
  ChangeKind kind;
  uint64_t offset;
  bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& placed, std::ostream* os) {
  *os << "kind " << static_cast<int>(placed.kind) << " at " << placed.offset;
}

struct ReadingCase {
  const char* label;
  std::string original;
  std::string result;
  std::vector<Placed> changes;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.label; }

std::vector<Placed> PlacesOf(const TextReading& reading) {
  std::vector<Placed> places;
  for (const auto& change : reading.changes) places.push_back({change.kind, change.offset});
  return places;
}

constexpr ChangeKind kNul = ChangeKind::kNulDropped;
constexpr ChangeKind kCr = ChangeKind::kCrGainsLineFeed;
constexpr ChangeKind kLast = ChangeKind::kLastLineGainsLineEnd;
constexpr ChangeKind kMark = ChangeKind::kEndMarkCutsRest;

class Readings : public testing::TestWithParam<ReadingCase> {};

TEST_P(Readings, GiveTheResultAndPlaceEachChange) {
  const TextReading reading = ReadAsText(GetParam().original);
  EXPECT_EQ(reading.result, GetParam().result);
  EXPECT_EQ(PlacesOf(reading), GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    TextReading, Readings,
    testing::Values(
        ReadingCase{"Empty", "", "", {}}, ReadingCase{"CrLfLines", "A\r\nB\r\n", "A\r\nB\r\n", {}},
        ReadingCase{"LastLineWithoutEnd", "A", "A\r\n", {{kLast, 1}}},
        ReadingCase{"CrAlone", "A\rB", "A\r\nB\r\n", {{kCr, 1}, {kLast, 3}}},
        ReadingCase{"CrAloneBeforeCrLf", "A\r\r\nB", "A\r\n\r\nB\r\n", {{kCr, 1}, {kLast, 5}}},
        ReadingCase{"LineFeedIsData", Bytes({0x41, 0x0A, 0x42, 0x0D, 0x0A}), Bytes({0x41, 0x0A, 0x42, 0x0D, 0x0A}), {}},
        ReadingCase{"LineFeedAtTheEnd", "A\n", "A\n\r\n", {{kLast, 2}}},
        ReadingCase{"CrBehindLineFeedIsData", Bytes({0x0A, 0x0D}), Bytes({0x0A, 0x0D, 0x0D, 0x0A}), {{kLast, 2}}},
        // 41 0A 0D is one line; the second CR ends it and gains a LF.
        ReadingCase{"SecondCrEndsTheLine",
                    Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x42}),
                    Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x0A, 0x42, 0x0D, 0x0A}),
                    {{kCr, 3}, {kLast, 5}}},
        ReadingCase{"LineFeedsAndCrsAlternating",
                    Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x0D, 0x42}),
                    Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x0D, 0x42, 0x0D, 0x0A}),
                    {{kLast, 6}}},
        // The NUL parts the CR from the LF: the CR ends the line.
        ReadingCase{"NulBetweenLineFeedAndCr",
                    Bytes({0x41, 0x0A, 0x00, 0x0D, 0x42}),
                    Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x42, 0x0D, 0x0A}),
                    {{kNul, 2}, {kCr, 3}, {kLast, 5}}},
        // The NUL behind the CR is no LF: the CR gains one, the LF is data.
        ReadingCase{"NulBetweenCrAndLineFeed",
                    Bytes({0x41, 0x0D, 0x00, 0x0A, 0x42}),
                    Bytes({0x41, 0x0D, 0x0A, 0x0A, 0x42, 0x0D, 0x0A}),
                    {{kCr, 1}, {kNul, 2}, {kLast, 5}}},
        ReadingCase{"NulInsideALine", Bytes({0x41, 0x00, 0x42, 0x0D, 0x0A}), "AB\r\n", {{kNul, 1}}},
        ReadingCase{"NulAloneIsAnEmptyLine", Bytes({0x00}), "\r\n", {{kNul, 0}, {kLast, 1}}},
        ReadingCase{"NulRunIsOneChange", Bytes({0x00, 0x00, 0x00}), "\r\n", {{kNul, 0}, {kLast, 3}}},
        ReadingCase{"NulAfterTheLastLine", Bytes({0x41, 0x0D, 0x0A, 0x00}), "A\r\n\r\n", {{kNul, 3}, {kLast, 4}}},
        ReadingCase{"EndMarkFirst", Bytes({0x1A, 0x41}), "", {{kMark, 0}}},
        ReadingCase{"EndMarkInsideALine", Bytes({0x41, 0x1A, 0x42, 0x0D, 0x0A}), "A\r\n", {{kLast, 1}, {kMark, 1}}},
        ReadingCase{"EndMarkAfterCrLf", Bytes({0x41, 0x0D, 0x0A, 0x1A}), "A\r\n", {{kMark, 3}}},
        ReadingCase{"EndMarkAfterCr", Bytes({0x41, 0x0D, 0x1A}), "A\r\n", {{kCr, 1}, {kMark, 2}}},
        ReadingCase{"EndMarkAfterLineFeedAndCr",
                    Bytes({0x41, 0x0A, 0x0D, 0x1A}),
                    Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x0A}),
                    {{kLast, 3}, {kMark, 3}}},
        // Only the first end mark counts; what follows is never read.
        ReadingCase{"OnlyTheFirstEndMark", Bytes({0x41, 0x1A, 0x00, 0x0D, 0x1A}), "A\r\n", {{kLast, 1}, {kMark, 1}}},
        ReadingCase{"ControlBytesAreData",
                    Bytes({0x09, 0x1B, 0xFF, 0x7F, 0x0D, 0x0A}),
                    Bytes({0x09, 0x1B, 0xFF, 0x7F, 0x0D, 0x0A}),
                    {}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.label); });

// Lines of 64 bytes with CR LF, to `size` bytes in all.
std::string CrLfText(size_t size) {
  std::string text;
  while (text.size() + 66 <= size) text += std::string(64, 'x') + "\r\n";
  text += std::string(size - text.size() - 2, 'y') + "\r\n";
  return text;
}

TEST(ReadingLimits, TheMostDebugHoldsComesBackWhole) {
  const std::string text = CrLfText(0xFF00);
  const TextReading reading = ReadAsText(text);
  EXPECT_EQ(reading.result, text);
  EXPECT_TRUE(reading.changes.empty());
}

TEST(ReadingLimits, OneByteMoreIsNotHeld) {
  const std::string text = CrLfText(0xFF01);
  const TextReading reading = ReadAsText(text);
  EXPECT_EQ(reading.result, text.substr(0, 0xFF00));
  ASSERT_EQ(reading.changes.size(), 1u);
  EXPECT_EQ(reading.changes[0].kind, ChangeKind::kPastSegmentEnd);
  EXPECT_EQ(reading.changes[0].offset, 0xFF00u);
  EXPECT_EQ(reading.changes[0].removed, 1u);
}

// The limit counts what the reading gives, not the original: dropped NULs
// make room, added line ends take it.
TEST(ReadingLimits, CountTheResultNotTheOriginal) {
  const std::string with_nuls = std::string(10, '\0') + CrLfText(0xFF00);
  EXPECT_EQ(ReadAsText(with_nuls).result.size(), 0xFF00u);
  EXPECT_EQ(ReadAsText(with_nuls).changes.size(), 1u);

  // 65,279 bytes and no line end: the CR of the added CR LF fits, its LF not.
  const std::string unended = CrLfText(0xFF00).substr(0, 0xFEFE) + "y";
  const TextReading reading = ReadAsText(unended);
  EXPECT_EQ(reading.result, unended + "\r");
  EXPECT_EQ(PlacesOf(reading), (std::vector<Placed>{{kLast, 0xFEFF}, {ChangeKind::kPastSegmentEnd, 0xFEFF}}));
}

// Where a byte of the result comes from: ahead of a dropped NUL, the same
// offset; behind it, one more; an added LF stands where it goes in.
TEST(ReadingOffsets, FollowEveryChange) {
  const TextReading reading = ReadAsText(Bytes({0x41, 0x00, 0x42, 0x0D, 0x43}));  // "AB\r\nC\r\n"
  ASSERT_EQ(reading.result, "AB\r\nC\r\n");
  const std::vector<uint64_t> expected = {0, 2, 3, 4, 4, 5, 5, 5};
  for (uint64_t i = 0; i <= reading.result.size(); ++i) {
    EXPECT_EQ(OriginalOffsetOf(reading, i), expected[i]) << "result offset " << i;
  }
}

}  // namespace
