// The test replayer must do what DEBUG does with a script, or round trips
// prove nothing.
#include "support/debug_replayer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using testing_support::ReplayDebugScript;

// Four values from 100h and two from 104h make the six bytes that CX asks for; the lower-case e
// works like E.
TEST(DebugReplayer, TakesValuesWithoutLeadingZerosAndWithoutFinalSpace) {
  const auto replay = ReplayDebugScript("E 100 9 D A 41\r\ne 104 0d 0a \r\nNA.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n");
  EXPECT_TRUE(replay.errors.empty());
  EXPECT_TRUE(replay.quit);
  EXPECT_EQ(replay.written, (std::map<std::string, std::string>{{"A.TXT", "\x09\x0D\x0A\x41\x0D\x0A"}}));
}

// The refused line costs one error and the script runs on, so the four-digit 0100 replaces 41h
// with 43h, which is "C".
TEST(DebugReplayer, RefusesAFiveDigitAddressAndStoresNothing) {
  const auto replay = ReplayDebugScript("E 100 41\r\nE 10000 42\r\nE 0100 43\r\nNA.TXT\r\nRCX\r\n1\r\nW\r\nQ\r\n");
  EXPECT_EQ(replay.errors.size(), 1u);
  // 10000 did not wrap round to 0000 either: offset 100h holds the later 43h.
  EXPECT_EQ(replay.written.at("A.TXT"), "C");
}

// CX stays 2 after the refusal, so W writes 41h and 42h and leaves out 43h.
TEST(DebugReplayer, RefusesAFiveDigitCxValueAndKeepsTheOldOne) {
  const auto replay = ReplayDebugScript("E 100 41 42 43\r\nRCX\r\n2\r\nRCX\r\n10000\r\nNA.TXT\r\nW\r\nQ\r\n");
  EXPECT_EQ(replay.errors.size(), 1u);
  EXPECT_EQ(replay.written.at("A.TXT"), "AB");
}

// The name is B, and the C after the blank is dropped without becoming a second file.
TEST(DebugReplayer, NameEndsAtTheFirstBlank) {
  const auto replay = ReplayDebugScript("E 100 41\r\nNB C\r\nRCX\r\n1\r\nW\r\nQ\r\n");
  EXPECT_EQ(replay.written, (std::map<std::string, std::string>{{"B", "A"}}));
}

// Letter case does not matter to the refusal, and each refused write leaves exactly one error.
TEST(DebugReplayer, RefusesToWriteExeAndHexNames) {
  for (const char* name : {"A.EXE", "a.exe", "A.HEX"}) {
    const auto replay = ReplayDebugScript(std::string("E 100 41\r\nN") + name + "\r\nRCX\r\n1\r\nW\r\nQ\r\n");
    EXPECT_TRUE(replay.written.empty()) << name;
    EXPECT_EQ(replay.errors.size(), 1u) << name;
  }
}

// An empty file is still an entry in the map, unlike a write that never happened.
TEST(DebugReplayer, RcxZeroWritesAnEmptyFile) {
  const auto replay = ReplayDebugScript("NA.TXT\r\nRCX\r\n0\r\nW\r\nQ\r\n\r\n");
  EXPECT_TRUE(replay.errors.empty());
  EXPECT_EQ(replay.written, (std::map<std::string, std::string>{{"A.TXT", ""}}));
}

// Without CRs the script writes nothing, so the errors must say why.
TEST(DebugReplayer, LinesWithoutCarriageReturnAreNoted) {
  const auto replay = ReplayDebugScript("E 100 41\nNA.TXT\nRCX\n1\nW\nQ\n");
  EXPECT_FALSE(replay.errors.empty());
  EXPECT_TRUE(replay.written.empty());
}

}  // namespace
