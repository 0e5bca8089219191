#include "encoder/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/end_run.h"
#include "channels/opening.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "support/test_program.h"

namespace {

using testing_support::CompletionReport;
using testing_support::ERow;
using testing_support::Lines;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::TrailerFor;

struct Converted {
  int exit_status = -1;
  std::string out_file;
  std::string console;
};

// `hexscrib in.txt out.dbg` with the real binary on a fresh directory.
Converted Convert(const std::string& input) {
  TempDir dir;
  dir.WriteFile("in.txt", input);
  const auto result = RunHexscribIn(dir.path(), {"in.txt", "out.dbg"});
  return {result.exit_status, dir.ReadFile("OUT.DBG"), result.standard_output};
}

struct RowCase {
  const char* label;
  std::string input;
  std::vector<std::string> file_rows;     // every E row, in OutFile's order
  std::vector<std::string> console_rows;  // the E rows the console shows
  std::string size;                       // the trailer's length line
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.label; }

class RowBoundaries : public testing::TestWithParam<RowCase> {};

TEST_P(RowBoundaries, WritesTheseRowsToOutFileAndTheseToTheConsole) {
  const RowCase& c = GetParam();
  const Converted run = Convert(c.input);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out_file, Lines(c.file_rows) + TrailerFor("IN.TXT", c.size));
  EXPECT_EQ(run.console,
            Lines(c.console_rows) + TrailerFor("IN.TXT", c.size) + CompletionReport("IN.TXT", "OUT.DBG"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowBoundaries,
    testing::Values(
        // 48h 69h, then an empty line: one row, written by the final flush.
        RowCase{"HiThenEmptyLine", "Hi\r\n\r\n", {"E 100 48 69 0D 0A 0D 0A "}, {"E 100 48 69 0D 0A 0D 0A "}, "6"},
        // Fifteen bytes: "0D " completes the row, which the console never sees.
        RowCase{"FifteenBytes",
                "ABCDEFGHIJKLMNO\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 0D ", "E 110 0A "},
                {"E 110 0A "},
                "11"},
        // A tab is one digit; the line-end tokens keep their leading zero.
        RowCase{"TabAndHighBytes",
                "\x09\x54\x61\x62\x80\xFF\r\n",
                {"E 100 9 54 61 62 80 FF 0D 0A "},
                {"E 100 9 54 61 62 80 FF 0D 0A "},
                "8"},
        // Fourteen bytes: "0A " completes the row; the next row starts with the next line.
        RowCase{"FourteenBytesThenALine",
                "ABCDEFGHIJKLMN\r\nX\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 0D 0A ", "E 110 58 0D 0A "},
                {"E 110 58 0D 0A "},
                "13"},
        // Sixteen bytes: the row is completed by a byte, so the console shows it.
        RowCase{"SixteenBytes",
                "ABCDEFGHIJKLMNOP\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 110 0D 0A "},
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 110 0D 0A "},
                "12"},
        RowCase{"SeventeenBytes",
                "ABCDEFGHIJKLMNOPQ\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 110 51 0D 0A "},
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 110 51 0D 0A "},
                "13"},
        RowCase{"EmptyLine", "\r\n", {"E 100 0D 0A "}, {"E 100 0D 0A "}, "2"},
        RowCase{"EmptyLinesBetweenLines", "A\r\n\r\n\r\nB\r\n", {"E 100 41 0D 0A 0D 0A 0D 0A 42 0D 0A "},
                {"E 100 41 0D 0A 0D 0A 0D 0A 42 0D 0A "}, "A"},
        // A line feed without a carriage return is data: one digit, A.
        RowCase{"LineFeedInsideALine", "A\nB\tC\r\n", {"E 100 41 A 42 9 43 0D 0A "}, {"E 100 41 A 42 9 43 0D 0A "},
                "7"},
        RowCase{"NoLines", "", {}, {}, "0"},
        // Every row is completed by "0A ": OutFile holds three rows, the console none.
        RowCase{"EveryRowEndedByLineEnd",
                "ABCDEFGHIJKLMN\r\nabcdefghijklmn\r\n01234567890123\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 0D 0A ",
                 "E 110 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 0D 0A ",
                 "E 120 30 31 32 33 34 35 36 37 38 39 30 31 32 33 0D 0A "},
                {},
                "30"},
        // Rows completed by a byte, by a byte after line ends, by "0D ", and the final partial row.
        RowCase{"MixedCompletions",
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ012\r\nx\r\nabcdefghijklm\r\n",
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ",
                 "E 110 51 52 53 54 55 56 57 58 59 5A 30 31 32 0D 0A 78 ",
                 "E 120 0D 0A 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 0D ", "E 130 0A "},
                {"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ",
                 "E 110 51 52 53 54 55 56 57 58 59 5A 30 31 32 0D 0A 78 ", "E 130 0A "},
                "31"},
        // Bytes 80h to FFh as their unsigned values.
        RowCase{"EveryHighByte",
                [] {
                  std::string line;
                  for (int b = 0x80; b <= 0xFF; ++b) line.push_back(static_cast<char>(b));
                  return line + "\r\n";
                }(),
                {"E 100 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F ",
                 "E 110 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F ",
                 "E 120 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ",
                 "E 130 B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF ",
                 "E 140 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF ",
                 "E 150 D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF ",
                 "E 160 E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF ",
                 "E 170 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ", "E 180 0D 0A "},
                {"E 100 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F ",
                 "E 110 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F ",
                 "E 120 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ",
                 "E 130 B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF ",
                 "E 140 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF ",
                 "E 150 D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF ",
                 "E 160 E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF ",
                 "E 170 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ", "E 180 0D 0A "},
                "82"}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.label); });

// ---- addresses and lengths past FFFFh ----

// Fourteen characters and CR LF: each such line fills exactly one row, which
// "0A " completes, so none of these rows reaches the console.
constexpr const char* kRowLine = "0123456789ABCD\r\n";
constexpr const char* kRowTokens = "30 31 32 33 34 35 36 37 38 39 41 42 43 44 0D 0A ";

struct LargeCase {
  const char* label;
  int row_lines;       // lines of kRowLine at the start
  std::string ending;  // the bytes after them
  std::vector<std::string> last_rows;     // OutFile's rows after those of the row lines
  std::vector<std::string> console_rows;  // the rows the console shows
  std::string size;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.label; }

class RowAddressesPastFFFF : public testing::TestWithParam<LargeCase> {};

TEST_P(RowAddressesPastFFFF, KeepCountingWithMoreDigits) {
  const LargeCase& c = GetParam();
  std::string input;
  for (int i = 0; i < c.row_lines; ++i) input += kRowLine;
  input += c.ending;
  const Converted run = Convert(input);
  EXPECT_EQ(run.exit_status, 0);
  // One row per row line, 10h apart from 100h on, then the given rows and the trailer.
  std::string expected;
  for (int i = 0; i < c.row_lines; ++i) {
    expected += ERow(0x100 + 16 * static_cast<uint32_t>(i), kRowTokens);
  }
  expected += Lines(c.last_rows) + TrailerFor("IN.TXT", c.size);
  EXPECT_EQ(run.out_file.size(), expected.size());
  EXPECT_TRUE(run.out_file == expected) << "OutFile ends with:\n"
                                        << run.out_file.substr(run.out_file.size() - 200);
  EXPECT_EQ(run.console,
            Lines(c.console_rows) + TrailerFor("IN.TXT", c.size) + CompletionReport("IN.TXT", "OUT.DBG"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowAddressesPastFFFF,
    testing::Values(
        // 65,280 bytes: the last row is at FFF0, no address has five digits.
        LargeCase{"Exactly65280Bytes", 4080, "", {}, {}, "FF00"},
        LargeCase{"LastRowAtFFF0Shown",
                  4079,
                  "Hi\r\n",
                  {"E FFF0 48 69 0D 0A "},
                  {"E FFF0 48 69 0D 0A "},
                  "FEF4"},
        // One line more: the row after FFF0 is 10000.
        LargeCase{"RowAfterFFF0Is10000",
                  4080,
                  "Hi\r\n",
                  {"E 10000 48 69 0D 0A "},
                  {"E 10000 48 69 0D 0A "},
                  "FF04"},
        // 65,535 bytes: the length still has four digits.
        LargeCase{"Exactly65535Bytes",
                  4095,
                  "ABCDEFGHIJKLM\r\n",
                  {"E 100F0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 0D 0A "},
                  {"E 100F0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 0D 0A "},
                  "FFFF"},
        // 65,536 bytes: five digits in the length.
        LargeCase{"Exactly65536Bytes", 4096, "", {}, {}, "10000"},
        LargeCase{"Past65536Bytes",
                  4096,
                  "ABCDEFGHIJKLMNOP\r\n",
                  {"E 10100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 10110 0D 0A "},
                  {"E 10100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "E 10110 0D 0A "},
                  "10012"}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.label); });

// ---- unit calls: bytes no file can deliver, and the counters' overflow ----

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// OutFile open for writing on channel 2 of a fake DOS, with the error report
// as the destination, as the run driver leaves things before its main loop.
class RowEncoderUnit : public testing::Test {
 protected:
  void SetUp() override {
    run_.fake().SetCurrentDirectory("WORK");
    run_.fake().AddDirectory("C:\\WORK");
    run_.StartUpWithErrorReport();
    hexscrib::OpenChannel(runtime(), "OUT.DBG", hexscrib::kOutFileChannel, hexscrib::Direction::kWriting);
  }

  hexscrib::Runtime& runtime() { return run_.runtime(); }
  hexscrib::RowState& rows() { return run_.program().rows; }

  hexscrib::ErrorCode FailureOf(const std::function<void()>& step) {
    return testing_support::DeliveredFailureCode(runtime(), step);
  }
  hexscrib::ErrorCode FailureOfLine(std::string_view line) {
    return FailureOf([&] { hexscrib::EncodeLine(runtime(), rows(), line); });
  }

  // The end routine writes out OutFile's buffer; what it holds then is what
  // reached the disk.
  std::string EndAndReadOutFile() {
    try {
      hexscrib::EndRun(runtime());
    } catch (const hexscrib::LeavingWithStatus&) {
    }
    return run_.fake().FileBytes("C:\\WORK\\OUT.DBG");
  }
  const std::string& Console() { return run_.fake().standard_output(); }

  testing_support::FakeRun run_;
};

// Bytes the line reader never hands over as data (CR ends a line, NUL is
// dropped) still get one-digit tokens when they reach the encoder.
TEST_F(RowEncoderUnit, InnerCarriageReturnLineFeedTabAndNulAreOneDigit) {
  EXPECT_EQ(FailureOf([this] {
              hexscrib::EncodeLine(runtime(), rows(), std::string("\x00\x09\x0D\x0A\x80\xFF", 6));
              hexscrib::FinishRows(runtime(), rows());
            }),
            hexscrib::err::kNone);
  EXPECT_EQ(rows().byte_total, 8);
  EXPECT_EQ(EndAndReadOutFile(), "E 100 0 9 D A 80 FF 0D 0A \r\n");
  EXPECT_EQ(Console(), "E 100 0 9 D A 80 FF 0D 0A \r\n");
}

TEST_F(RowEncoderUnit, ByteTotalOverflowOnAByteFailsWithSix) {
  hexscrib::PlaceRowsAt(rows(), 0, kMax, "");
  EXPECT_EQ(FailureOfLine("A"), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "");
  EXPECT_EQ(Console(), "");
}

// The line end's second token is the one that takes ByteTotal past the limit.
TEST_F(RowEncoderUnit, ByteTotalOverflowOnALineEndFailsWithSix) {
  hexscrib::PlaceRowsAt(rows(), 0, kMax - 1, "");
  EXPECT_EQ(FailureOfLine(""), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "");
}

// With fifteen tokens waiting, a byte counts ByteTotal before its row is
// written, so the overflow leaves nothing in OutFile...
TEST_F(RowEncoderUnit, ByteTotalOverflowStopsAByteRowBeforeItIsWritten) {
  hexscrib::PlaceRowsAt(rows(), 0, kMax, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(FailureOfLine("P"), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "");
  EXPECT_EQ(Console(), "");
}

// ...while a line-end token is counted after its row is written.
TEST_F(RowEncoderUnit, ByteTotalOverflowComesAfterALineEndRowIsWritten) {
  hexscrib::PlaceRowsAt(rows(), 0, kMax, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(FailureOfLine(""), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 0D \r\n");
  EXPECT_EQ(Console(), "");
}

// RowIndex 7FFFFEFh gives the address 7FFFFFF0, the highest that 100h can be
// added for; the row after it overflows in that addition.
TEST_F(RowEncoderUnit, RowAddressOverflowFailsWithSixAtTheNextRow) {
  hexscrib::PlaceRowsAt(rows(), 0x07FFFFEF, 0x7FFFFEF0, "");
  EXPECT_EQ(FailureOfLine("ABCDEFGHIJKLMNOP"), hexscrib::err::kNone);
  EXPECT_EQ(rows().row_index, 0x07FFFFF0);
  EXPECT_EQ(FailureOf([this] { hexscrib::FinishRows(runtime(), rows()); }), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "E 7FFFFFF0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n");
  EXPECT_EQ(Console(), "E 7FFFFFF0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n");
}

// RowIndex × 16 wraps in 32 bits without a test (7FFFFFFFh × 16 is FFFFFFF0h,
// and with 100h added the address is F0); the row is written to both, and
// only the count of rows that follows overflows.
TEST_F(RowEncoderUnit, RowIndexOverflowFailsWithSixAfterTheRowIsWritten) {
  hexscrib::PlaceRowsAt(rows(), kMax, 0, "");
  EXPECT_EQ(FailureOfLine("ABCDEFGHIJKLMNOP"), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "E F0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n");
  EXPECT_EQ(Console(), "E F0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n");
}

// Every width of address, from three digits to eight, with letters in each
// place a digit can take one: the row's address as the row index gives it.
TEST_F(RowEncoderUnit, RowAddressesHaveTheirDigitsAtEveryWidth) {
  const std::pair<int32_t, std::string> cases[] = {
      {0x0, "E 100"}, {0xE, "E 1E0"}, {0xEF, "E FF0"},
      {0xAAF, "E ABF0"}, {0xFEF, "E FFF0"}, {0xFFF, "E 100F0"},
      {0xBCDE, "E BCEE0"}, {0xFFFF, "E 1000F0"}, {0xABCDE, "E ABCEE0"},
      {0xFEDCB, "E FEDDB0"}, {0xF00000, "E F000100"}, {0xABCDEF, "E ABCDFF0"},
      {0x1234567, "E 12345770"}, {0x7FFFFEF, "E 7FFFFFF0"},
  };
  std::string expected;
  for (const auto& [row_index, head] : cases) {
    // The row's place alone changes; ByteTotal goes on counting.
    hexscrib::PlaceRowsAt(rows(), row_index, rows().byte_total, "");
    EXPECT_EQ(FailureOfLine("0123456789abcdef"), hexscrib::err::kNone) << head;
    expected += head + " 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 \r\n";
  }
  // The last line's line-end tokens stay in a row of their own, unwritten.
  EXPECT_EQ(EndAndReadOutFile(), expected);
  EXPECT_EQ(Console(), expected);
}

// The same through a row completed by a line-end token: OutFile gets it, the
// console does not.
TEST_F(RowEncoderUnit, RowIndexOverflowOnALineEndRow) {
  hexscrib::PlaceRowsAt(rows(), kMax, 0, "");
  EXPECT_EQ(FailureOfLine("ABCDEFGHIJKLMN"), hexscrib::err::kOverflow);
  EXPECT_EQ(EndAndReadOutFile(), "E F0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 0D 0A \r\n");
  EXPECT_EQ(Console(), "");
}

}  // namespace
