// Differences the reading rules do not explain: a changed byte, a file that
// ends early or goes on, and how they count beside the explained ones.
#include "check/comparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using check::Comparison;
using check::Reason;

// The comparison of a re-created file with an original, which it points into.
class Compared {
 public:
  Compared(std::string_view original, std::string_view recreated)
      : original_(check::ReadOriginal(original)), comparison(check::CompareWithOriginal(original_, recreated)) {}
  Compared(const Compared&) = delete;
  Compared& operator=(const Compared&) = delete;

 private:
  const check::Original original_;

 public:
  const Comparison comparison;
};

uint64_t CountOf(const Comparison& comparison, Reason reason) {
  return comparison.by_reason[static_cast<size_t>(reason)];
}

TEST(Comparison, SameBytesAreIdentical) {
  EXPECT_TRUE(Compared("A\r\n", "A\r\n").comparison.identical);
  EXPECT_TRUE(Compared("", "").comparison.identical);
}

TEST(Comparison, TheReadingOfTheOriginalIsExplainedInFull) {
  // "A\0B\rC": NUL dropped, the CR gains a LF, the last line gains CR LF.
  const Compared compared(std::string("A\0B\rC", 5), "AB\r\nC\r\n");
  const Comparison& comparison = compared.comparison;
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
  const Compared compared(std::string("A\0BCDE\r\n", 8), "ABXYE\r\n");
  const Comparison& comparison = compared.comparison;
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
  const Compared compared("A\rB\r\n", "A\r\rB\r\n");
  const Comparison& comparison = compared.comparison;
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
  const Compared compared(std::string("A\0B\r\nCD\0\r\n", 10), "AB\r\nC");
  const Comparison& comparison = compared.comparison;
  EXPECT_EQ(comparison.count, 2u);
  EXPECT_EQ(CountOf(comparison, Reason::kNulDropped), 1u);
  ASSERT_TRUE(comparison.first_unexplained);
  EXPECT_EQ(comparison.first_unexplained->reason, Reason::kEndsEarly);
  EXPECT_EQ(comparison.first_unexplained->offset, 6u);
  EXPECT_EQ(comparison.first->reason, Reason::kNulDropped);
}

TEST(Comparison, AFileThatGoesOn) {
  const Compared compared("A\r\n", "A\r\nmore");
  const Comparison& comparison = compared.comparison;
  EXPECT_EQ(comparison.count, 1u);
  ASSERT_TRUE(comparison.first);
  EXPECT_EQ(comparison.first->reason, Reason::kGoesOn);
  EXPECT_EQ(comparison.first->offset, 3u);
  EXPECT_EQ(comparison.first->extra_bytes, 4u);
}

// A changed byte and a different length: from the change on, nothing lines
// up any more, and the rest is one difference.
TEST(Comparison, ADepartureWithADifferentLength) {
  const Compared compared("ABCDEF\r\n", "ABxDEF\r\n\r\n");
  const Comparison& comparison = compared.comparison;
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
  const Compared compared(text, text.substr(0, 0xFF00));
  const Comparison& comparison = compared.comparison;
  EXPECT_EQ(comparison.count, 1u);
  EXPECT_EQ(CountOf(comparison, Reason::kPastSegmentEnd), 1u);
  ASSERT_TRUE(comparison.first_unexplained);
  EXPECT_EQ(comparison.first_unexplained->reason, Reason::kPastSegmentEnd);
  EXPECT_EQ(comparison.first_unexplained->offset, 0xFF00u);
}

}  // namespace
