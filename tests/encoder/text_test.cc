// Texts and the text storage they share: the length limit (5), the room
// limit (14), and the accounting of room as texts are made, changed, copied,
// moved and dropped. The storage's `used` must always equal the bytes that
// live texts hold, or a long run would fail with 14 for room it never took.
#include "encoder/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "channels/error_codes.h"
#include "support/test_program.h"

namespace {

using hexscrib::ErrorCode;
using hexscrib::Text;

// A fresh program whose failures are delivered to the test; its storage has
// the usual size and holds nothing yet.
class Texts : public ::testing::Test {
 protected:
  void SetUp() override { run_.StartUpWithErrorReport(); }

  ErrorCode FailureOf(const std::function<void()>& step) {
    return testing_support::DeliveredFailureCode(run_.runtime(), step);
  }

  testing_support::FakeRun run_;
  hexscrib::TextStorage& storage_ = run_.texts();
};

// ---- length ----

TEST_F(Texts, HoldUpTo32767Bytes) {
  const Text longest(storage_, std::string(32767, 'x'));
  EXPECT_EQ(longest.size(), 32767u);
  EXPECT_EQ(storage_.used(), 32767u);
}

TEST_F(Texts, LongerThan32767BytesFailWith5WhicheverWayTheyAreMade) {
  const std::string too_long(32768, 'x');
  EXPECT_EQ(FailureOf([&] { Text made(storage_, too_long); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(storage_.used(), 0u);

  Text assigned(storage_, "abc");
  EXPECT_EQ(FailureOf([&] { assigned.Assign(too_long); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(assigned.view(), "abc");

  Text appended(storage_, std::string(32766, 'y'));
  appended.Append("z");  // 32,767: still allowed
  EXPECT_EQ(appended.size(), 32767u);
  EXPECT_EQ(FailureOf([&] { appended.Append("z"); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(appended.size(), 32767u);

  // A failed operation leaves the room of the texts that live on, no more.
  EXPECT_EQ(storage_.used(), 3u + 32767u);
}

// ---- room ----

TEST_F(Texts, ReservingPastTheCapacityFailsWith14) {
  storage_.SetCapacity(100);
  storage_.Reserve(60);
  EXPECT_EQ(FailureOf([&] { storage_.Reserve(41); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(storage_.used(), 60u);
  storage_.Reserve(40);  // exactly the room that is left
  EXPECT_EQ(storage_.used(), 100u);
  EXPECT_EQ(FailureOf([&] { storage_.Reserve(1); }), hexscrib::err::kOutOfStringSpace);
  storage_.Release(100);
  EXPECT_EQ(storage_.used(), 0u);
}

TEST_F(Texts, TextThatDoesNotFitFailsWith14AndTakesNothing) {
  storage_.SetCapacity(100);
  const Text first(storage_, std::string(60, 'a'));
  EXPECT_EQ(FailureOf([&] { Text second(storage_, std::string(41, 'b')); }),
            hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(storage_.used(), 60u);
  const Text second(storage_, std::string(40, 'b'));
  EXPECT_EQ(storage_.used(), 100u);
}

// A new value takes its room while the old one is still held: with 100
// bytes, a text of 60 can become 40 bytes long but not 41, although 41 would
// fit once the 60 were given back.
TEST_F(Texts, AssignTakesTheNewRoomBeforeGivingTheOldBack) {
  storage_.SetCapacity(100);
  Text text(storage_, std::string(60, 'a'));
  EXPECT_EQ(FailureOf([&] { text.Assign(std::string(41, 'b')); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text.view(), std::string(60, 'a'));
  EXPECT_EQ(storage_.used(), 60u);
  text.Assign(std::string(40, 'b'));
  EXPECT_EQ(text.view(), std::string(40, 'b'));
  EXPECT_EQ(storage_.used(), 40u);
}

// Appending makes the whole new value first: 30 + 21 bytes need 30 + 51 of
// room at the peak, 30 + 20 need 30 + 50.
TEST_F(Texts, AppendTakesRoomForTheWholeNewValueBeforeGivingTheOldBack) {
  storage_.SetCapacity(80);
  Text text(storage_, std::string(30, 'a'));
  EXPECT_EQ(FailureOf([&] { text.Append(std::string(21, 'b')); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text.view(), std::string(30, 'a'));
  EXPECT_EQ(storage_.used(), 30u);
  text.Append(std::string(20, 'b'));
  EXPECT_EQ(text.view(), std::string(30, 'a') + std::string(20, 'b'));
  EXPECT_EQ(storage_.used(), 50u);
}

// ---- copies and moves ----

TEST_F(Texts, CopiesTakeTheirOwnRoom) {
  const Text original(storage_, "0123456789");
  const Text copy(original);
  EXPECT_EQ(copy.view(), "0123456789");
  EXPECT_EQ(storage_.used(), 20u);

  Text target(storage_, "abc");
  target = original;
  EXPECT_EQ(target.view(), "0123456789");
  EXPECT_EQ(storage_.used(), 30u);

  const Text& same = target;
  target = same;  // a copy onto itself changes nothing
  EXPECT_EQ(target.view(), "0123456789");
  EXPECT_EQ(storage_.used(), 30u);
}

// Copy assignment is an assignment too: the peak is old + new. With 90
// bytes, 30 + 40 held and 30 more for the copy do not fit, although giving
// the 40 back first would leave room.
TEST_F(Texts, CopyAssignmentNeedsTheOldAndTheNewRoomAtOnce) {
  storage_.SetCapacity(90);
  const Text source(storage_, std::string(30, 's'));
  Text target(storage_, std::string(40, 't'));
  EXPECT_EQ(FailureOf([&] { target = source; }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(target.view(), std::string(40, 't'));
  EXPECT_EQ(storage_.used(), 70u);
}

TEST_F(Texts, MovesHandTheRoomOverWithoutTakingMore) {
  storage_.SetCapacity(100);
  Text source(storage_, std::string(60, 's'));
  Text moved(std::move(source));  // a second 60 would not fit
  EXPECT_EQ(moved.view(), std::string(60, 's'));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is checked
  EXPECT_EQ(storage_.used(), 60u);

  Text target(storage_, std::string(30, 't'));
  target = std::move(moved);  // the target's own 30 bytes are given back
  EXPECT_EQ(target.view(), std::string(60, 's'));
  EXPECT_EQ(storage_.used(), 60u);

  Text& same = target;
  target = std::move(same);  // a move onto itself keeps the value and its room
  EXPECT_EQ(target.view(), std::string(60, 's'));
  EXPECT_EQ(storage_.used(), 60u);
}

TEST_F(Texts, DroppingTextsGivesAllTheirRoomBack) {
  {
    Text a(storage_, "abc");
    Text b(a);
    Text c(std::move(b));
    c.Append("def");
    a = c;
    a.Assign("");
    b = std::move(c);
    EXPECT_EQ(storage_.used(), 6u);  // a and c are empty, b holds "abcdef"
  }
  EXPECT_EQ(storage_.used(), 0u);
}

}  // namespace
