// The source line reader as a user meets it: the real binary on real files,
// with the script it writes replayed the way DEBUG replays it. What DEBUG
// re-creates is InFile as the reader splits it into lines, every line ended
// by CR LF again.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/debug_replayer.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Lines;
using testing_support::ReplayDebugScript;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::TrailerFor;
using testing_support::UsageScreenBytes;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string Letters(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
  return line;
}

struct Converted {
  int exit_status = -1;
  std::string out_file;
  std::string console;
};

// `hexscrib in.txt out.dbg` in a fresh directory.
Converted Convert(const std::string& input) {
  TempDir dir;
  dir.WriteFile("in.txt", input);
  const auto result = RunHexscribIn(dir.path(), {"in.txt", "out.dbg"});
  // The program writes nothing there; a sanitizer report would.
  EXPECT_EQ(result.standard_error, "");
  return {result.exit_status, dir.Exists("OUT.DBG") ? dir.ReadFile("OUT.DBG") : std::string(),
          result.standard_output};
}

// The file DEBUG writes from the script, or a note of what went wrong.
std::string Recreated(const std::string& script) {
  const testing_support::DebugReplay replay = ReplayDebugScript(script);
  EXPECT_TRUE(replay.errors.empty()) << testing::PrintToString(replay.errors);
  EXPECT_TRUE(replay.quit);
  const auto found = replay.written.find("IN.TXT");
  if (found == replay.written.end()) return "<IN.TXT not written>";
  return found->second;
}

// ---- scripts for inputs whose lines are easy to get wrong ----

struct ScriptCase {
  const char* label;
  std::string input;
  std::string out_file;
  std::string recreated;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.label; }

class ReaderScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ReaderScripts, HoldTheRowsOfTheLinesAsRead) {
  const ScriptCase& c = GetParam();
  const Converted run = Convert(c.input);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out_file, c.out_file);
  EXPECT_EQ(Recreated(run.out_file), c.recreated);
}

INSTANTIATE_TEST_SUITE_P(
    SourceLinesEndToEnd, ReaderScripts,
    ::testing::Values(
        // Lines 41 0A 0D and 42: the CR behind the LF is data, the next CR ends the line.
        ScriptCase{"CrBehindLfIsDataTheNextEndsTheLine", Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x42}),
                   "E 100 41 A D 0D 0A 42 0D 0A \r\n" + TrailerFor("IN.TXT", "8"),
                   Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x0A, 0x42, 0x0D, 0x0A})},
        // Lines 41 and 0A 42: the NUL behind the CR is no LF, so the LF after it is data.
        ScriptCase{"NulBehindCrLeavesTheLfAsData", Bytes({0x41, 0x0D, 0x00, 0x0A, 0x42}),
                   "E 100 41 0D 0A A 42 0D 0A \r\n" + TrailerFor("IN.TXT", "7"),
                   Bytes({0x41, 0x0D, 0x0A, 0x0A, 0x42, 0x0D, 0x0A})},
        ScriptCase{"LeadingEndMarkGivesAnEmptyScript", Bytes({0x1A, 0x41}), TrailerFor("IN.TXT", "0"), ""}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.label); });

TEST(SourceLinesEndToEnd, EmptyScriptShowsNoRowsOnTheConsole) {
  const Converted run = Convert(Bytes({0x1A, 0x41}));
  EXPECT_EQ(run.console.substr(0, TrailerFor("IN.TXT", "0").size()), TrailerFor("IN.TXT", "0"));
}

// ---- lines too long to hold ----

// Ten lines of fourteen bytes fill ten rows exactly; each row is completed by
// a line-end token, so none of them is shown on the console.
std::string TenShortLines() {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "0123456789ABCD\r\n";
  return lines;
}

std::string RowsOfTenShortLines() {
  std::string rows;
  for (const char* address : {"100", "110", "120", "130", "140", "150", "160", "170", "180", "190"}) {
    rows += std::string("E ") + address + " 30 31 32 33 34 35 36 37 38 39 41 42 43 44 0D 0A \r\n";
  }
  return rows;
}

TEST(SourceLinesEndToEnd, ShortLinesAloneConvert) {
  const Converted run = Convert(TenShortLines());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out_file, RowsOfTenShortLines() + TrailerFor("IN.TXT", "A0"));
}

// A line of 40,000 bytes ends the run with the usage screen and nothing else
// on the console. The rows of the lines before it stay in OutFile: the first
// 512-byte block went to the disk during the run, the rest of the buffer when
// the end routine closed the channel.
TEST(SourceLinesEndToEnd, OverlongLineEndsTheRunAndKeepsTheEarlierRows) {
  const Converted run = Convert(TenShortLines() + Letters(40000) + "\r\nafter\r\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.console, UsageScreenBytes());
  const std::string complete = RowsOfTenShortLines() + TrailerFor("IN.TXT", "A0");
  EXPECT_EQ(complete.compare(0, run.out_file.size(), run.out_file), 0)
      << "OutFile is not a prefix of the script without the long line";
  EXPECT_EQ(run.out_file, RowsOfTenShortLines());
}

TEST(SourceLinesEndToEnd, LineOf32767BytesEndsTheRunWithTheUsageScreen) {
  const Converted run = Convert(Letters(32767) + "\r\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.console, UsageScreenBytes());
}

TEST(SourceLinesEndToEnd, LongestLineConvertsAndIsRecreated) {
  const std::string input = Letters(32766) + "\r\n";
  const Converted run = Convert(input);
  EXPECT_EQ(run.exit_status, 0);
  // 32,766 bytes and the line end: 8000h bytes in 800h rows.
  const std::string trailer = TrailerFor("IN.TXT", "8000");
  ASSERT_GE(run.out_file.size(), trailer.size());
  EXPECT_EQ(run.out_file.substr(run.out_file.size() - trailer.size()), trailer);
  EXPECT_EQ(Recreated(run.out_file), input);
}

// ---- round trip of random files ----

// What DEBUG must re-create from the script of `input`, straight from the
// reading rules: nothing from the first 1Ah on; NUL bytes dropped; a CR ends
// the line unless the byte right before it (in the file, NULs included) is an
// LF of the same line, and it takes an LF right behind it along; a line
// begun at the end of the file counts; every line gets CR LF.
std::string PredictedRecreation(const std::string& input) {
  std::vector<std::string> lines;
  std::string line;
  bool line_begun = false;
  bool last_byte_was_lf_of_this_line = false;
  for (size_t i = 0; i < input.size(); ++i) {
    const char byte = input[i];
    if (byte == '\x1A') break;
    if (byte == '\r' && !last_byte_was_lf_of_this_line) {
      lines.push_back(line);
      line.clear();
      line_begun = false;
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
      continue;
    }
    line_begun = true;
    if (byte != '\0') line.push_back(byte);
    last_byte_was_lf_of_this_line = byte == '\n';
  }
  if (line_begun) lines.push_back(line);
  return Lines(lines);
}

// Bytes with NUL, LF and CR common, 1Ah common in some files and absent from
// others, the rest anything from 20h to FFh.
std::string RandomInput(uint32_t seed) {
  std::mt19937 random(seed);
  const size_t length = seed == 1 ? 0 : random() % 3001;
  const uint32_t end_mark_weight = seed % 3 == 0 ? 0 : seed % 5 + 1;
  std::string input;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t pick = random() % 200;
    char byte = 0;
    if (pick < 16) {
      byte = '\0';
    } else if (pick < 46) {
      byte = '\n';
    } else if (pick < 76) {
      byte = '\r';
    } else if (pick < 76 + end_mark_weight) {
      byte = '\x1A';
    } else {
      byte = static_cast<char>(0x20 + random() % 0xE0);
    }
    input.push_back(byte);
  }
  return input;
}

// The reference itself, on the cases whose lines are written out elsewhere.
TEST(SourceLinesEndToEnd, PredictionFollowsTheReadingRules) {
  EXPECT_EQ(PredictedRecreation(Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x42})),
            Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x0A, 0x42, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x41, 0x0D, 0x00, 0x0A, 0x42})),
            Bytes({0x41, 0x0D, 0x0A, 0x0A, 0x42, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x41, 0x0A, 0x00, 0x0D, 0x42})),
            Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x42, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x0D, 0x0A, 0x0D, 0x41})),
            Bytes({0x0D, 0x0A, 0x0D, 0x0A, 0x41, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x41, 0x0D, 0x0A, 0x00})), Bytes({0x41, 0x0D, 0x0A, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x41, 0x1A, 0x42, 0x0D, 0x0A})), Bytes({0x41, 0x0D, 0x0A}));
  EXPECT_EQ(PredictedRecreation(Bytes({0x1A, 0x41})), "");
}

TEST(SourceLinesEndToEnd, RandomFilesAreRecreatedAsTheReadingRulesPredict) {
  for (uint32_t seed = 1; seed <= 36; ++seed) {
    const std::string input = RandomInput(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(input.size()) + " bytes");
    const Converted run = Convert(input);
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_EQ(Recreated(run.out_file), PredictedRecreation(input));
  }
}

}  // namespace
