// Differences the reading rules do not explain: a changed byte, a file that
// ends early or goes on, and how they count beside the explained ones.
#include "check/comparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using check::CompareWithOriginal;
using check::Comparison;
using check::Reason;

uint64_t CountOf(const Comparison& comparison, Reason reason) {
  return comparison.by_reason[static_cast<size_t>(reason)];
}

TEST(Comparison, SameBytesAreIdentical) {
  EXPECT_TRUE(CompareWithOriginal("A\r\n", "A\r\n").identical);
  EXPECT_TRUE(CompareWithOriginal("", "").identical);
}

TEST(Comparison, TheReadingOfTheOriginalIsExplainedInFull) {
  // "A\0B\rC": NUL dropped, the CR gains a LF, the last line gains CR LF.
  const Comparison comparison = CompareWithOriginal(std::string("A\0B\rC", 5), "AB\r\nC\r\n");
  EXPECT_FALSE(comparison.identical);
  EXPECT_EQ(comparison.count, 3u);
  EXPECT_FALSE(comparison.first_unexplained);
  ASSERT_TRUE(comparison.first);
  EXPECT_EQ(comparison.first->reason, Reason::kNulDropped);
  EXPECT_EQ(comparison.first->offset, 1u);
}

// Same length: the files line up, and each changed byte is one difference,
// placed in the original behind the NUL that was dropped.
TEST(Comparison, ChangedBytesAreCountedWhereTheyStand) {
  const Comparison comparison = CompareWithOriginal(std::string("A\0BCDE\r\n", 8), "ABXYE\r\n");
  EXPECT_EQ(comparison.count, 3u);
  EXPECT_EQ(CountOf(comparison, Reason::kNulDropped), 1u);
  EXPECT_EQ(CountOf(comparison, Reason::kByteDiffers), 2u);
  ASSERT_TRUE(comparison.first_unexplained);
  EXPECT_EQ(comparison.first_unexplained->offset, 3u);
  EXPECT_EQ(comparison.first_unexplained->expected, 'C');
  EXPECT_EQ(comparison.first_unexplained->found, 'X');
  EXPECT_FALSE(comparison.first_unexplained->expected_was_added);
  EXPECT_EQ(comparison.first->reason, Reason::kNulDropped);
}

// The LF the reading adds behind a lone CR did not come back: the change is
// not counted as explained, the byte that stands there is.
TEST(Comparison, AnAddedByteThatIsMissingIsNotExplained) {
  const Comparison comparison = CompareWithOriginal("A\rB\r\n", "A\r\rB\r\n");
  EXPECT_EQ(CountOf(comparison, Reason::kCrGainsLineFeed), 0u);
  ASSERT_TRUE(comparison.first);
  EXPECT_EQ(comparison.first->reason, Reason::kByteDiffers);
  EXPECT_TRUE(comparison.first->expected_was_added);
  EXPECT_EQ(comparison.first->offset, 2u);
}

// A file cut short: the changes before the cut are explained, the cut is one
// more difference at the original's offset, and the changes behind it are
// not counted, since nothing lines up there.
TEST(Comparison, AFileThatEndsEarly) {
  const Comparison comparison = CompareWithOriginal(std::string("A\0B\r\nCD\0\r\n", 10), "AB\r\nC");
  EXPECT_EQ(comparison.count, 2u);
  EXPECT_EQ(CountOf(comparison, Reason::kNulDropped), 1u);
  ASSERT_TRUE(comparison.first_unexplained);
  EXPECT_EQ(comparison.first_unexplained->reason, Reason::kEndsEarly);
  EXPECT_EQ(comparison.first_unexplained->offset, 6u);
  EXPECT_EQ(comparison.first->reason, Reason::kNulDropped);
}

TEST(Comparison, AFileThatGoesOn) {
  const Comparison comparison = CompareWithOriginal("A\r\n", "A\r\nmore");
  EXPECT_EQ(comparison.count, 1u);
  ASSERT_TRUE(comparison.first);
  EXPECT_EQ(comparison.first->reason, Reason::kGoesOn);
  EXPECT_EQ(comparison.first->offset, 3u);
  EXPECT_EQ(comparison.first->extra_bytes, 4u);
}

// A changed byte and a different length: from the change on, nothing lines
// up any more, and the rest is one difference.
TEST(Comparison, ADepartureWithADifferentLength) {
  const Comparison comparison = CompareWithOriginal("ABCDEF\r\n", "ABxDEF\r\n\r\n");
  EXPECT_EQ(comparison.count, 1u);
  ASSERT_TRUE(comparison.first);
  EXPECT_EQ(comparison.first->reason, Reason::kByteDiffers);
  EXPECT_TRUE(comparison.first->out_of_line);
  EXPECT_EQ(comparison.first->offset, 2u);
}

// What lies past the 65,280 bytes DEBUG holds is DEBUG's limit, not one of
// the changes of how HEXSCRIB reads text.
TEST(Comparison, TheDataPastWhatDebugHoldsIsNotFromTheReading) {
  const std::string text = std::string(0xFF00, 'x') + "\r\n";
  const Comparison comparison = CompareWithOriginal(text, text.substr(0, 0xFF00));
  EXPECT_EQ(comparison.count, 1u);
  EXPECT_EQ(CountOf(comparison, Reason::kPastSegmentEnd), 1u);
  ASSERT_TRUE(comparison.first_unexplained);
  EXPECT_EQ(comparison.first_unexplained->reason, Reason::kPastSegmentEnd);
  EXPECT_EQ(comparison.first_unexplained->offset, 0xFF00u);
}

}  // namespace
