// hexscrib-check on scripts written by hand, one for each thing DEBUG
// refuses or loses: each is named at its line, and the check fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/check_runs.h"

namespace {

using testing_support::AnyLineHolds;
using testing_support::CheckedFile;
using testing_support::CheckScript;
using testing_support::TempDir;

std::string Trailer(const std::string& length) { return "NA.TXT\r\nRCX\r\n" + length + "\r\nW\r\nQ\r\n"; }

// An N and a W for each of `count` names, F0001 on, then Q.
std::string ManyNames(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "NF%04d\r\n", i);
    lines += std::string(name) + "W\r\n";
  }
  return lines + "Q\r\n";
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

struct RefusalCase {
  const char* label;
  std::string script;
  std::string line;  // the start of the report line that names it
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AreNamedAtTheirLine) {
  TempDir dir;
  const CheckedFile checked = CheckScript(dir, GetParam().script);
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_EQ(checked.check.standard_error, "");
  bool found = false;
  for (const std::string& line : checked.report) found = found || line.starts_with(GetParam().line);
  EXPECT_TRUE(found) << checked.check.standard_output;
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, Refusals,
    testing::Values(
        RefusalCase{"FiveDigitAddress", "E 100 41\r\nE 10000 42\r\n" + Trailer("1"),
                    "script.dbg:2: E 10000: an address of 5 digits: DEBUG refuses the row"},
        RefusalCase{"FiveDigitValue", "E 100 41\r\n" + Trailer("00001"),
                    "script.dbg:4: the value 00001 for CX has 5 digits: DEBUG refuses it with \"^ Error\" and CX "
                    "keeps 0"},
        RefusalCase{"RowPastFfff", "E 100 41\r\nE FFFE 1 2 3\r\n" + Trailer("1"),
                    "script.dbg:2: E FFFE: the row's 3 bytes run past offset FFFF"},
        RefusalCase{"ExeName", "E 100 41\r\nNA.EXE\r\nRCX\r\n1\r\nW\r\nQ\r\n",
                    "script.dbg:5: DEBUG will not write A.EXE"},
        RefusalCase{"HexNameInLowerCase", "E 100 41\r\nNa.hex\r\nRCX\r\n1\r\nW\r\nQ\r\n",
                    "script.dbg:5: DEBUG will not write a.hex"},
        RefusalCase{"LineOverSeventyNine", "E 100 41\r\nN" + std::string(75, 'L') + ".TXT\r\nRCX\r\n1\r\nW\r\nQ\r\n",
                    "script.dbg:2: a line of 80 characters: the older DEBUG keeps 79"},
        RefusalCase{"LineOverTwoHundredFiftyThree", "E 100 41" + std::string(246, ' ') + "\r\n" + Trailer("1"),
                    "script.dbg:1: a line of 254 characters: the newer DEBUG takes a line of more than 253 for the "
                    "end of its input"},
        RefusalCase{"LineFeedLineEnds", WithoutCarriageReturns("E 100 41\r\n" + Trailer("1")),
                    "script.dbg:1-6: the lines end in LF alone, without CR: the older DEBUG sees them as one "
                    "long line, and the newer one refuses every command"},
        RefusalCase{"OneLineFeedLineEnd", "E 100 41\nNA.TXT\r\nRCX\r\n1\r\nW\r\nQ\r\n",
                    "script.dbg:1-2: a line end of LF alone"},
        RefusalCase{"NoQ", "E 100 41\r\nNA.TXT\r\nRCX\r\n1\r\nW\r\n",
                    "script.dbg:5: DEBUG reaches the end of its input without a Q"},
        RefusalCase{"WBeforeAnyN", "E 100 41\r\nRCX\r\n1\r\nW\r\nNA.TXT\r\nW\r\nQ\r\n", "script.dbg:4: W before any N"},
        RefusalCase{"NWithoutAName", "E 100 41\r\nN\r\nRCX\r\n1\r\nW\r\nQ\r\n",
                    "script.dbg:5: W after an N that names no file (line 2): DEBUG has no name to write under"},
        // N alone clears the name an N before it gave.
        RefusalCase{"NWithBlanksAfterAName", "E 100 41\r\nNA.TXT\r\nRCX\r\n1\r\nN  \r\nW\r\nQ\r\n",
                    "script.dbg:6: W after an N that names no file (line 5)"},
        RefusalCase{"NoW", "E 100 41\r\nNA.TXT\r\nQ\r\n", "script.dbg:3: the script has no W"},
        RefusalCase{"UnendedLastLine", "E 100 41\r\nNA.TXT\r\nRCX\r\n1\r\nW\r\nQ",
                    "script.dbg:6: the script ends inside this line, without CR LF"},
        RefusalCase{"RowsLostInTransit", "E 100 41\r\nE 120 43\r\n" + Trailer("21"),
                    "script.dbg:6: W writes 31 bytes of A.TXT that no E row stores, the first at offset 101h "
                    "(offset 1 of the file)"},
        RefusalCase{"OneByteLost", "E 100 41\r\nE 102 43\r\n" + Trailer("3"),
                    "script.dbg:6: W writes 1 byte of A.TXT that no E row stores, the first at offset 101h"},
        RefusalCase{"NotAHexValue", "E 100 41 4G\r\n" + Trailer("1"),
                    "script.dbg:1: \"4G\" is not a byte value (0 to FF): DEBUG refuses the row"},
        RefusalCase{"ValueOverFf", "E 100 100\r\n" + Trailer("1"), "script.dbg:1: \"100\" is not a byte value"},
        RefusalCase{"NotAHexAddress", "E 1O0 41\r\n" + Trailer("1"), "script.dbg:1: E \"1O0\": not a hex address"},
        RefusalCase{"EWithoutValues", "E 100\r\n41\r\n" + Trailer("1"), "script.dbg:1: E 100 without values"},
        RefusalCase{"OtherCommand", "E 100 41\r\nD 100\r\n" + Trailer("1"),
                    "script.dbg:2: \"D 100\" is not a command of a script for one file (E, F, N, RCX, W, Q)"},
        RefusalCase{"FormOfFNotFollowed", "E 100 41\r\nF 100 107 'AB'\r\n" + Trailer("1"),
                    "script.dbg:2: \"F 100 107 'AB'\" is a form of F that this check does not follow"},
        RefusalCase{"OtherRegister", "E 100 41\r\nRBX\r\n0\r\n" + Trailer("1"),
                    "script.dbg:2: \"RBX\" is a form of R that this check does not follow"},
        RefusalCase{"BadFillValue", "E 100 41\r\nF 100 107 100\r\n" + Trailer("1"),
                    "script.dbg:2: \"100\" is not a byte value (0 to FF): DEBUG refuses the F with \"^ Error\" and "
                    "fills nothing"},
        RefusalCase{"WritesPastFfff", "E 100 41\r\n" + Trailer("FF02"),
                    "script.dbg:5: W writes 65,282 bytes from offset 100h, but DEBUG's segment holds only 65,280 "
                    "from there to offset FFFF: the last 2 bytes of A.TXT are not the script's"},
        RefusalCase{"WritesOneBytePastFfff", "E 100 41\r\n" + Trailer("FF01"),
                    "script.dbg:5: W writes 65,281 bytes from offset 100h, but DEBUG's segment holds only 65,280 "
                    "from there to offset FFFF: the last byte of A.TXT is not the script's; this check leaves it "
                    "out"},
        RefusalCase{"MoreFilesThanFollowed", "E 100 41\r\nRCX\r\n1\r\n" + ManyNames(1025),
                    "script.dbg:2053: W writes F1025, a file past the 1,024 this check follows: it lists no more"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

// A run of the same refusal on consecutive lines is one line of the report;
// the same refusal further on is a line of its own.
TEST(HandMade, RefusalsAreJoinedOnlyOnConsecutiveLines) {
  TempDir dir;
  const CheckedFile checked = CheckScript(
      dir, "E 100 41\r\nE 10000 1\r\nE 10010 2\r\nE 10020 3\r\nE 101 42\r\nE 10030 4\r\n" + Trailer("2"));
  const std::vector<std::string> expected = {
      "script.dbg:2-4: E 10000: an address of 5 digits: DEBUG refuses the row with \"^ Error\" and stores nothing; it "
      "cannot hold data past offset FFFF; the same for the 2 lines after it, up to E 10020",
      "script.dbg:6: E 10030: an address of 5 digits: DEBUG refuses the row with \"^ Error\" and stores nothing; it "
      "cannot hold data past offset FFFF",
      "script.dbg: DEBUG writes A.TXT: 2 bytes, SHA-256 38164fbd17603d73f696b8b4d72664d735bb6a7c88577687fd2ae33fd6964153"};
  EXPECT_EQ(checked.report, expected);
}

// A script can be written any way DEBUG takes it: values without leading
// zeros and without the final space, letters of either case, rows in any
// order, blanks before a command.
TEST(HandMade, AScriptInAnyStyleDebugTakesPasses) {
  TempDir dir;
  dir.WriteFile("a.txt", "AB\r\n");
  const CheckedFile checked =
      CheckScript(dir, "e 102 d a\r\n  E 100 41,42\r\nna.txt\r\nrcx\r\n4\r\nw\r\nq\r\n", {"a.txt"});
  EXPECT_EQ(checked.check.exit_status, 0) << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "a.txt: comes back byte for byte"));
}

// The older DEBUG cuts the N line of a long name, so the two write the file
// under different names.
TEST(HandMade, ALongNameGivesTwoDifferentFiles) {
  TempDir dir;
  const std::string name = std::string(75, 'L') + ".TXT";
  const CheckedFile checked = CheckScript(dir, "E 100 41\r\nN" + name + "\r\nRCX\r\n1\r\nW\r\nQ\r\n");
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(checked.report, "script.dbg: the older DEBUG writes " + name.substr(0, 78) + ": 1 byte"));
  EXPECT_TRUE(AnyLineHolds(checked.report, "script.dbg: the newer DEBUG writes " + name + ": 1 byte"));
  EXPECT_TRUE(AnyLineHolds(checked.report, "script.dbg: the older and the newer DEBUG write different files"));
}

// After a line the newer DEBUG takes for the end of its input, only the
// older one reaches the Q.
TEST(HandMade, WhatOnlyOneGenerationMeetsIsMarked) {
  TempDir dir;
  const CheckedFile checked = CheckScript(dir, "E 100 41" + std::string(246, ' ') + "\r\n" + Trailer("1"));
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "script.dbg:6: the newer DEBUG only: DEBUG reaches the end of its input "
                           "without a Q"))
      << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "script.dbg: the newer DEBUG writes no file"));
}

// A changed byte in a row: the difference is named with the line that
// stored it, and it is not one the reading rules explain.
TEST(HandMade, AChangedValueIsNamedWithItsRow) {
  TempDir dir;
  dir.WriteFile("a.txt", "ABCD\r\n");
  const CheckedFile checked = CheckScript(dir, "E 100 41 42\r\nE 102 58 44 D A\r\n" + Trailer("6"), {"a.txt"});
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "a.txt: does not come back byte for byte: byte 43h at offset 2 comes "
                           "back as 58h (stored by line 2)"))
      << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "a.txt: this difference does not come from how HEXSCRIB reads text: the "
                           "script was changed or is not HEXSCRIB's script of this file"));
}

// A name written many times is one file, listed once with what the last W
// of it leaves, however the script spells it; -o holds what the last W of
// all writes.
TEST(HandMade, ANameWrittenManyTimesIsOneFile) {
  TempDir dir;
  const CheckedFile checked = CheckScript(dir,
                                          "E 100 41\r\nNA.TXT\r\nRCX\r\n1\r\nW\r\nW\r\nW\r\nE 100 42\r\nW\r\n"
                                          "NB.TXT\r\nW\r\nNa.txt\r\nE 100 43\r\nW\r\nQ\r\n",
                                          {"-o", "out"});
  const std::string b = "SHA-256 df7e70e5021544f4834bbee64a9e3789febc4be81470df629cad6ddb03320a5c";
  const std::string c = "SHA-256 6b23c0d5f35d1b11f9b683f0b0a617355deb11277d91ae091d399c655b87940d";
  const std::vector<std::string> expected = {
      "script.dbg: DEBUG writes a.txt: 1 byte, " + c + ", as the last of the 5 W that write it leaves it (line 14)",
      "script.dbg: DEBUG writes B.TXT: 1 byte, " + b,
      "script.dbg: both generations of DEBUG run every line without an error and write the same file"};
  EXPECT_EQ(checked.report, expected);
  EXPECT_EQ(checked.check.exit_status, 0);
  EXPECT_EQ(dir.ReadFile("out"), "C");
}

// Lines that end in LF alone are one finding, which says what DEBUG does
// with them; a W or a Q among them is there to see, so the end of the script
// is not said to lack it, while one that is missing still is.
TEST(HandMade, LineFeedLineEndsAreOneFinding) {
  const std::string lines_one = "script.dbg:1-2: a line end of LF alone, without CR: the older DEBUG reads on";
  const std::string lines_all = "script.dbg:1-6: the lines end in LF alone, without CR: the older DEBUG sees them";
  const struct {
    const char* label;
    std::string script;
    std::vector<std::string> report_starts;
  } cases[] = {
      {"All", WithoutCarriageReturns("E 100 41\r\n" + Trailer("1")), {lines_all, "script.dbg: DEBUG writes no file"}},
      {"WithoutW",
       "E 100 41\nNA.TXT\r\nQ\r\n",
       {lines_one, "script.dbg:3: the script has no W", "script.dbg: DEBUG writes no file"}},
      {"WithoutQ",
       "NA.TXT\r\nE 100 41\nE 101 42\r\nRCX\r\n1\r\nW\r\n",
       {"script.dbg:2-3: a line end of LF alone", "script.dbg:6: W writes 1 byte of A.TXT that no E row stores",
        "script.dbg:6: DEBUG reaches the end of its input without a Q", "script.dbg: DEBUG writes A.TXT: 1 byte"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const CheckedFile checked = CheckScript(dir, c.script);
    EXPECT_EQ(checked.check.exit_status, 1) << c.label;
    ASSERT_EQ(checked.report.size(), c.report_starts.size()) << c.label << "\n" << checked.check.standard_output;
    for (size_t i = 0; i < c.report_starts.size(); ++i) {
      EXPECT_TRUE(checked.report[i].starts_with(c.report_starts[i])) << c.label << ": " << checked.report[i];
    }
  }
}

}  // namespace
