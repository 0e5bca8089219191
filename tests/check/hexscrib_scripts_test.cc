// hexscrib-check on scripts the real hexscrib writes: a text that comes back
// byte for byte, and files that do not, each reason named at its offset.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/check_runs.h"

namespace {

using testing_support::AnyLineHolds;
using testing_support::BinaryResult;
using testing_support::CheckedFile;
using testing_support::ConvertAndCheck;
using testing_support::RunHexscribCheckIn;
using testing_support::RunHexscribIn;
using testing_support::SplitLines;
using testing_support::TempDir;

// Lines of 60 letters and CR LF (62 bytes each), to `size` bytes; the last
// line is shorter when needed, and the text always ends in CR LF.
std::string Text(size_t size) {
  std::string text;
  for (int line = 0; text.size() + 2 <= size; ++line) {
    const size_t length = std::min<size_t>(60, size - text.size() - 2);
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (line + i) % 26));
    text += "\r\n";
  }
  return text;
}

std::string InsertAt(const std::string& text, size_t offset, const std::string& bytes) {
  return text.substr(0, offset) + bytes + text.substr(offset);
}

TEST(HexscribScripts, ACrLfTextComesBackByteForByte) {
  const std::string text = "Hello, world.\r\nSecond line\r\n\r\nThird\r\n";
  const CheckedFile checked = ConvertAndCheck("in.txt", text);
  ASSERT_EQ(checked.hexscrib_status, 0);
  EXPECT_EQ(checked.check.exit_status, 0);
  EXPECT_EQ(checked.check.standard_error, "");
  EXPECT_EQ(checked.report,
            (std::vector<std::string>{
                "OUT.DBG: DEBUG writes IN.TXT: 37 bytes, SHA-256 "
                "07dd31a7b6ac2651917b1e1d59202d54b3097373cd40137e533c888e8a2649d9",
                "OUT.DBG: both generations of DEBUG run every line without an error and write the same file",
                "in.txt: comes back byte for byte"}));
  EXPECT_EQ(checked.recreated, text);
}

TEST(HexscribScripts, ANulByteAtOffsetTenIsNamed) {
  const std::string text = InsertAt(Text(200), 10, std::string(1, '\0'));
  const CheckedFile checked = ConvertAndCheck("in.txt", text);
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(checked.report, "in.txt: does not come back byte for byte: byte 0 at offset 10 is dropped"))
      << checked.check.standard_output;
  EXPECT_TRUE(
      AnyLineHolds(checked.report, "in.txt: 1 difference, all from how HEXSCRIB reads text: 1 NUL byte dropped"))
      << checked.check.standard_output;
  EXPECT_EQ(checked.recreated, Text(200));
}

// 70,000 bytes: the rows from address 10000 on have five digits and the
// length 11170 too, so DEBUG keeps CX 0 and writes an empty file.
TEST(HexscribScripts, SeventyThousandBytesCannotBeHeld) {
  const CheckedFile checked = ConvertAndCheck("big.txt", Text(70000));
  ASSERT_EQ(checked.hexscrib_status, 0);
  EXPECT_EQ(checked.check.exit_status, 1);
  const std::string output = checked.check.standard_output;
  // 65,280 bytes fill rows 1 to 4,080; the 295 rows behind them are refused.
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "OUT.DBG:4081-4375: E 10000: an address of 5 digits: DEBUG refuses the row with "
                           "\"^ Error\" and stores nothing; it cannot hold data past offset FFFF; the same for the "
                           "294 lines after it, up to E 11260"))
      << output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "OUT.DBG:4378: the value 11170 for CX has 5 digits")) << output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "OUT.DBG: DEBUG writes BIG.TXT: 0 bytes")) << output;
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "big.txt: does not come back byte for byte: the re-created file ends at offset 0, where "
                           "big.txt goes on (W at line 4,379 writes 0 bytes: DEBUG refused the length at line "
                           "4,378, and CX was never set)"))
      << output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "big.txt: 1 difference: the re-created file ends early")) << output;
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "big.txt: this difference comes from DEBUG's limit, not from how HEXSCRIB reads text: a "
                           "file larger than FF00h (65,280) bytes cannot be re-created by DEBUG"))
      << output;
  EXPECT_EQ(checked.recreated, "");
}

TEST(HexscribScripts, AnExeIsNotWritten) {
  const CheckedFile checked = ConvertAndCheck("prog.exe", std::string("MZ\x90\0\x03\0\0\0\x04\0\r\n", 12));
  ASSERT_EQ(checked.hexscrib_status, 0);
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(checked.report, "OUT.DBG:5: DEBUG will not write PROG.EXE:"))
      << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "prog.exe: does not come back: DEBUG writes no file"));
  EXPECT_FALSE(checked.recreated_written);
  EXPECT_EQ(checked.check.standard_error, "hexscrib-check: recreated not written: DEBUG writes no file\n");
}

// An InFile named with a path of 86 characters gives an N line of 87: the
// older DEBUG keeps 79 of them and writes the file under a cut name. The
// bytes are the same, so the file comes back, but the check fails.
TEST(HexscribScripts, ANameTooLongForTheOlderDebugIsNamed) {
  TempDir dir;
  std::string path;
  for (int level = 0; level < 9; ++level) {
    path += "abcdefg" + std::to_string(level) + "/";
    ASSERT_EQ(mkdir(dir.PathOf(path).c_str(), 0755), 0);
  }
  path += "x.txt";
  dir.WriteFile(path, "hi\r\n");
  ASSERT_EQ(RunHexscribIn(dir.path(), {path, "out.dbg"}).exit_status, 0);
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"OUT.DBG", path});
  const std::vector<std::string> report = SplitLines(result.standard_output);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(report, "OUT.DBG:2: a line of 87 characters: the older DEBUG keeps 79"))
      << result.standard_output;
  std::string upper = path;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(AnyLineHolds(report, "OUT.DBG: the older DEBUG writes " + upper.substr(0, 78) + ": 4 bytes"));
  EXPECT_TRUE(AnyLineHolds(report, "OUT.DBG: the newer DEBUG writes " + upper + ": 4 bytes"));
  EXPECT_TRUE(AnyLineHolds(report, path + ": comes back byte for byte"));
}

struct ReasonCase {
  const char* label;
  std::string original;
  std::string first_difference;  // the report's words, after "does not come back byte for byte: "
  std::string differences;       // the line with the count, after "in.txt: "
  std::string recreated;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.label; }

class Reasons : public testing::TestWithParam<ReasonCase> {};

TEST_P(Reasons, AreNamedAtTheirOffset) {
  const ReasonCase& c = GetParam();
  const CheckedFile checked = ConvertAndCheck("in.txt", c.original);
  ASSERT_EQ(checked.hexscrib_status, 0);
  EXPECT_EQ(checked.check.exit_status, 1);
  EXPECT_TRUE(AnyLineHolds(checked.report, "in.txt: does not come back byte for byte: " + c.first_difference))
      << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report, "in.txt: " + c.differences)) << checked.check.standard_output;
  EXPECT_TRUE(checked.recreated == c.recreated) << "re-created " << checked.recreated.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    HexscribScripts, Reasons,
    testing::Values(
        ReasonCase{"Nul", InsertAt(Text(3000), 1234, std::string(1, '\0')), "byte 0 at offset 1,234 is dropped",
                   "1 difference, all from how HEXSCRIB reads text: 1 NUL byte dropped", Text(3000)},
        ReasonCase{"NulRun", InsertAt(Text(3000), 1234, std::string(3, '\0')),
                   "the 3 NUL bytes from offset 1,234 on are dropped",
                   "3 differences, all from how HEXSCRIB reads text: 3 NUL bytes dropped", Text(3000)},
        ReasonCase{"NulRunOfThousands", InsertAt(Text(3000), 7, std::string(1200, '\0')),
                   "the 1,200 NUL bytes from offset 7 on are dropped",
                   "1,200 differences, all from how HEXSCRIB reads text: 1,200 NUL bytes dropped", Text(3000)},
        ReasonCase{"LoneCr", InsertAt(Text(300), 80, "\r"), "the CR at offset 80 gains a line feed",
                   "1 difference, all from how HEXSCRIB reads text: 1 CR gains a line feed",
                   InsertAt(Text(300), 80, "\r\n")},
        // A line feed without CR ends no line: the three lines are one, and
        // only it gains CR LF, at the end.
        ReasonCase{"LfOnlyLines", "one\ntwo\nthree\n",
                   "the last line gains CR LF at offset 14 (a line feed without a CR before it ends no line)",
                   "1 difference, all from how HEXSCRIB reads text: the last line gains CR LF",
                   "one\ntwo\nthree\n\r\n"},
        ReasonCase{"LastLineWithoutEnd", Text(124) + "tail", "the last line gains CR LF at offset 128",
                   "1 difference, all from how HEXSCRIB reads text: the last line gains CR LF", Text(124) + "tail\r\n"},
        ReasonCase{"CtrlZ", InsertAt(Text(6000), 4000, "\x1A"),
                   "the end-of-file mark (1Ah) at offset 4,000 and the text after it are left out (2,001 bytes)",
                   "2 differences, all from how HEXSCRIB reads text: the last line gains CR LF, the end-of-file "
                   "mark cuts off the rest",
                   Text(6000).substr(0, 4000) + "\r\n"},
        // 65,300 bytes: W writes FF14h bytes, 20 more than the segment holds.
        ReasonCase{"PastFfff", Text(65300),
                   "the data from offset 65,280 on (20 bytes) lies past offset FFFF, which DEBUG cannot hold",
                   "1 difference: the data past offset FFFF is not held",
                   Text(65300).substr(0, 65280)}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.label); });

// Past 65,280 bytes the check also names the rows and the W that lose them.
TEST(HexscribScripts, PastFfffNamesTheRowsAndTheWrite) {
  const CheckedFile checked = ConvertAndCheck("in.txt", Text(65300));
  EXPECT_TRUE(AnyLineHolds(checked.report, "OUT.DBG:4081-4082: E 10000: an address of 5 digits"))
      << checked.check.standard_output;
  EXPECT_TRUE(AnyLineHolds(checked.report,
                           "OUT.DBG:4086: W writes 65,300 bytes from offset 100h, but DEBUG's segment holds only "
                           "65,280 from there to offset FFFF: the last 20 bytes of IN.TXT are not the script's"))
      << checked.check.standard_output;
}

// What lies past the 65,280 bytes DEBUG holds is DEBUG's limit, told as a
// finding of its own: neither how HEXSCRIB reads text nor a changed script.
// So is the empty file of a script whose length DEBUG refuses because it is
// past FFFF; both point to the way that gives such a file back. A difference
// of another kind is still named as such.
struct LimitCase {
  const char* label;
  std::string original;
  std::string changed_row;  // a row of the script changed to, as "E 100 58", or empty
  std::vector<std::string> comparison;  // the lines about in.txt, without "in.txt: "
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class DebugsLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(DebugsLimit, IsAFindingOfItsOwn) {
  const LimitCase& c = GetParam();
  TempDir dir;
  dir.WriteFile("in.txt", c.original);
  ASSERT_EQ(RunHexscribIn(dir.path(), {"in.txt", "out.dbg"}).exit_status, 0);
  if (!c.changed_row.empty()) {
    std::string script = dir.ReadFile("OUT.DBG");
    script.replace(0, c.changed_row.size(), c.changed_row);
    dir.WriteFile("OUT.DBG", script);
  }
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"OUT.DBG", "in.txt"});
  EXPECT_EQ(result.exit_status, 1);
  std::vector<std::string> comparison;
  for (const std::string& line : SplitLines(result.standard_output)) {
    if (line.starts_with("in.txt: ")) comparison.push_back(line.substr(8));
  }
  EXPECT_EQ(comparison, c.comparison) << result.standard_output;
}

const std::string kLimit = "a file larger than FF00h (65,280) bytes cannot be re-created by DEBUG";
const std::string kPastFfff = "the data from offset 65,280 on (20 bytes) lies past offset FFFF, which DEBUG cannot hold";

INSTANTIATE_TEST_SUITE_P(
    HexscribScripts, DebugsLimit,
    testing::Values(
        LimitCase{"DataPastFfff",
                  Text(65300),
                  {},
                  {"does not come back byte for byte: " + kPastFfff, "1 difference: the data past offset FFFF is not held",
                   "this difference comes from DEBUG's limit, not from how HEXSCRIB reads text: " + kLimit,
                   "hexscrib-exact --split writes scripts that give the file back byte for byte"}},
        LimitCase{"DataPastFfffBehindANul",
                  InsertAt(Text(65300), 10, std::string(1, '\0')),
                  {},
                  {"does not come back byte for byte: byte 0 at offset 10 is dropped",
                   "2 differences: 1 NUL byte dropped, the data past offset FFFF is not held",
                   "the difference \"the data from offset 65,281 on (20 bytes) lies past offset FFFF, which DEBUG cannot "
                   "hold\" comes from DEBUG's limit, not from how HEXSCRIB reads text: " +
                       kLimit,
                   "hexscrib-exact --split writes scripts that give the file back byte for byte"}},
        LimitCase{"LengthPastFfff",
                  Text(70000),
                  {},
                  {"does not come back byte for byte: the re-created file ends at offset 0, where in.txt goes on (W at "
                   "line 4,379 writes 0 bytes: DEBUG refused the length at line 4,378, and CX was never set)",
                   "1 difference: the re-created file ends early",
                   "this difference comes from DEBUG's limit, not from how HEXSCRIB reads text: " + kLimit,
                   "hexscrib-exact --split writes scripts that give the file back byte for byte"}},
        LimitCase{"DataPastFfffAndAChangedValue",
                  Text(65300),
                  "E 100 58",
                  {"does not come back byte for byte: byte 61h at offset 0 comes back as 58h (stored by line 1)",
                   "2 differences: the data past offset FFFF is not held, 1 byte comes back changed",
                   "this difference does not come from how HEXSCRIB reads text: it comes from what DEBUG refuses or "
                   "loses (see above), or the script was changed or is not HEXSCRIB's script of this file",
                   "besides, " + kLimit + ": " + kPastFfff}}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// Where the file differs only by how HEXSCRIB reads text, the report ends by
// naming the program that gives it back byte for byte; where it comes back,
// it says nothing of it.
TEST(HexscribScripts, ADifferenceFromReadingTextEndsWithTheByteForByteWay) {
  const struct {
    std::string original;
    std::string last_line;
  } cases[] = {
      {"one\ntwo\n", "in.txt: hexscrib-exact writes a script that gives the file back byte for byte"},
      {std::string("MZ\0\x1A tail\r\n", 11), "in.txt: hexscrib-exact writes a script that gives the file back byte for byte"},
      {"one\r\ntwo\r\n", "in.txt: comes back byte for byte"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("in.txt", c.original);
    ASSERT_EQ(RunHexscribIn(dir.path(), {"in.txt", "out.dbg"}).exit_status, 0);
    const BinaryResult result = RunHexscribCheckIn(dir.path(), {"OUT.DBG", "in.txt"});
    const std::vector<std::string> lines = SplitLines(result.standard_output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line) << result.standard_output;
  }
}

}  // namespace
