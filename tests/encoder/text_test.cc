// Texts and the one text storage they share: the length limit (5), the room
// limit (14), and the accounting of room as texts are made, changed, copied,
// moved and dropped. The storage's `used` must always equal the bytes that
// live texts hold, or a long run would fail with 14 for room it never took.
#include "encoder/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "channels/end_run.h"
#include "channels/error_codes.h"
#include "channels/failure.h"
#include "dos/fake_dos.h"
#include "encoder/rows.h"
#include "front/run_driver.h"
#include "support/delivered_failure.h"

namespace {

using testing_support::DeliveredFailureCode;

using hexscrib::ErrorCode;
using hexscrib::Text;
using hexscrib::text_storage;

// Failures are delivered to the test; the storage gets the size a test asks
// for, with nothing of the program's own still held in it, and its usual
// size back afterwards.
class Texts : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseProgramTexts();
    hexscrib::StartUp(fake_);
    hexscrib::SetErrorDestination(hexscrib::ErrorDestination::kErrorReport);
    text_storage.SetCapacity(hexscrib::kTextStorageBytes);
  }
  void TearDown() override {
    ReleaseProgramTexts();
    text_storage.SetCapacity(hexscrib::kTextStorageBytes);
    hexscrib::error_state = hexscrib::ErrorState{};
  }
  static void ReleaseProgramTexts() {
    hexscrib::run_state = hexscrib::RunState{};
    hexscrib::row_state = hexscrib::RowState{};
  }

  dos::FakeDos fake_;
};

// ---- length ----

TEST_F(Texts, HoldUpTo32767Bytes) {
  const Text longest(std::string(32767, 'x'));
  EXPECT_EQ(longest.size(), 32767u);
  EXPECT_EQ(text_storage.used(), 32767u);
}

TEST_F(Texts, LongerThan32767BytesFailWith5WhicheverWayTheyAreMade) {
  const std::string too_long(32768, 'x');
  EXPECT_EQ(DeliveredFailureCode([&] { Text made(too_long); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(text_storage.used(), 0u);

  Text assigned("abc");
  EXPECT_EQ(DeliveredFailureCode([&] { assigned.Assign(too_long); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(assigned.view(), "abc");

  Text appended(std::string(32766, 'y'));
  appended.Append("z");  // 32,767: still allowed
  EXPECT_EQ(appended.size(), 32767u);
  EXPECT_EQ(DeliveredFailureCode([&] { appended.Append("z"); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(appended.size(), 32767u);

  // A failed operation leaves the room of the texts that live on, no more.
  EXPECT_EQ(text_storage.used(), 3u + 32767u);
}

// ---- room ----

TEST_F(Texts, ReservingPastTheCapacityFailsWith14) {
  text_storage.SetCapacity(100);
  text_storage.Reserve(60);
  EXPECT_EQ(DeliveredFailureCode([] { text_storage.Reserve(41); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text_storage.used(), 60u);
  text_storage.Reserve(40);  // exactly the room that is left
  EXPECT_EQ(text_storage.used(), 100u);
  EXPECT_EQ(DeliveredFailureCode([] { text_storage.Reserve(1); }), hexscrib::err::kOutOfStringSpace);
  text_storage.Release(100);
  EXPECT_EQ(text_storage.used(), 0u);
}

TEST_F(Texts, TextThatDoesNotFitFailsWith14AndTakesNothing) {
  text_storage.SetCapacity(100);
  const Text first(std::string(60, 'a'));
  EXPECT_EQ(DeliveredFailureCode([] { Text second(std::string(41, 'b')); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text_storage.used(), 60u);
  const Text second(std::string(40, 'b'));
  EXPECT_EQ(text_storage.used(), 100u);
}

// A new value takes its room while the old one is still held: with 100
// bytes, a text of 60 can become 40 bytes long but not 41, although 41 would
// fit once the 60 were given back.
TEST_F(Texts, AssignTakesTheNewRoomBeforeGivingTheOldBack) {
  text_storage.SetCapacity(100);
  Text text(std::string(60, 'a'));
  EXPECT_EQ(DeliveredFailureCode([&] { text.Assign(std::string(41, 'b')); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text.view(), std::string(60, 'a'));
  EXPECT_EQ(text_storage.used(), 60u);
  text.Assign(std::string(40, 'b'));
  EXPECT_EQ(text.view(), std::string(40, 'b'));
  EXPECT_EQ(text_storage.used(), 40u);
}

// Appending makes the whole new value first: 30 + 21 bytes need 30 + 51 of
// room at the peak, 30 + 20 need 30 + 50.
TEST_F(Texts, AppendTakesRoomForTheWholeNewValueBeforeGivingTheOldBack) {
  text_storage.SetCapacity(80);
  Text text(std::string(30, 'a'));
  EXPECT_EQ(DeliveredFailureCode([&] { text.Append(std::string(21, 'b')); }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(text.view(), std::string(30, 'a'));
  EXPECT_EQ(text_storage.used(), 30u);
  text.Append(std::string(20, 'b'));
  EXPECT_EQ(text.view(), std::string(30, 'a') + std::string(20, 'b'));
  EXPECT_EQ(text_storage.used(), 50u);
}

// ---- copies and moves ----

TEST_F(Texts, CopiesTakeTheirOwnRoom) {
  const Text original("0123456789");
  const Text copy(original);
  EXPECT_EQ(copy.view(), "0123456789");
  EXPECT_EQ(text_storage.used(), 20u);

  Text target("abc");
  target = original;
  EXPECT_EQ(target.view(), "0123456789");
  EXPECT_EQ(text_storage.used(), 30u);

  const Text& same = target;
  target = same;  // a copy onto itself changes nothing
  EXPECT_EQ(target.view(), "0123456789");
  EXPECT_EQ(text_storage.used(), 30u);
}

// Copy assignment is an assignment too: the peak is old + new. With 90
// bytes, 30 + 40 held and 30 more for the copy do not fit, although giving
// the 40 back first would leave room.
TEST_F(Texts, CopyAssignmentNeedsTheOldAndTheNewRoomAtOnce) {
  text_storage.SetCapacity(90);
  const Text source(std::string(30, 's'));
  Text target(std::string(40, 't'));
  EXPECT_EQ(DeliveredFailureCode([&] { target = source; }), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(target.view(), std::string(40, 't'));
  EXPECT_EQ(text_storage.used(), 70u);
}

TEST_F(Texts, MovesHandTheRoomOverWithoutTakingMore) {
  text_storage.SetCapacity(100);
  Text source(std::string(60, 's'));
  Text moved(std::move(source));  // a second 60 would not fit
  EXPECT_EQ(moved.view(), std::string(60, 's'));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is checked
  EXPECT_EQ(text_storage.used(), 60u);

  Text target(std::string(30, 't'));
  target = std::move(moved);  // the target's own 30 bytes are given back
  EXPECT_EQ(target.view(), std::string(60, 's'));
  EXPECT_EQ(text_storage.used(), 60u);

  Text& same = target;
  target = std::move(same);  // a move onto itself keeps the value and its room
  EXPECT_EQ(target.view(), std::string(60, 's'));
  EXPECT_EQ(text_storage.used(), 60u);
}

TEST_F(Texts, DroppingTextsGivesAllTheirRoomBack) {
  {
    Text a("abc");
    Text b(a);
    Text c(std::move(b));
    c.Append("def");
    a = c;
    a.Assign("");
    b = std::move(c);
    EXPECT_EQ(text_storage.used(), 6u);  // a and c are empty, b holds "abcdef"
  }
  EXPECT_EQ(text_storage.used(), 0u);
}

}  // namespace
