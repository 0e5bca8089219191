// Whole runs of the real binary in a temporary directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <vector>

#include "support/debug_replayer.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using testing_support::CompletionReport;
using testing_support::ReplayDebugScript;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::UsageScreenBytes;

constexpr const char* kHiScript = "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n";

TEST(EndToEnd, ConvertsHiTxtToHiDbg) {
  TempDir dir;
  dir.WriteFile("hi.txt", "\x48\x69\x0D\x0A\x0D\x0A");
  const auto result = RunHexscribIn(dir.path(), {"hi.txt", "hi.dbg"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.ReadFile("HI.DBG"), kHiScript);
  EXPECT_EQ(result.standard_output, std::string(kHiScript) + CompletionReport("HI.TXT", "HI.DBG"));
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(dir.ReadFile("hi.txt"), "\x48\x69\x0D\x0A\x0D\x0A");
}

timespec ModificationTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

// A second run finds HI.DBG and leaves it alone: same bytes, and not even
// opened for writing, so its modification time (set well in the past) stays.
TEST(EndToEnd, SecondRunIsRefusedAndLeavesOutFileUntouched) {
  TempDir dir;
  dir.WriteFile("hi.txt", "Hi\r\n\r\n");
  ASSERT_EQ(RunHexscribIn(dir.path(), {"hi.txt", "hi.dbg"}).exit_status, 0);
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.PathOf("HI.DBG").c_str(), past, 0), 0);

  const auto result = RunHexscribIn(dir.path(), {"hi.txt", "hi.dbg"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "HI.DBG already exists.\r\n" + UsageScreenBytes());
  EXPECT_EQ(dir.ReadFile("HI.DBG"), kHiScript);
  const timespec after = ModificationTime(dir.PathOf("HI.DBG"));
  EXPECT_EQ(after.tv_sec, 1000000000);
  EXPECT_EQ(after.tv_nsec, 0);
}

// The probe finds OutFile, which is InFile itself, so nothing is converted.
TEST(EndToEnd, InFileAsOutFileIsRefused) {
  TempDir dir;
  dir.WriteFile("hi.txt", "Hi\r\n");
  for (const char* out_file : {"hi.txt", "HI.TXT"}) {
    const auto result = RunHexscribIn(dir.path(), {"hi.txt", out_file});
    EXPECT_EQ(result.exit_status, 1) << out_file;
    EXPECT_EQ(result.standard_output, "HI.TXT already exists.\r\n" + UsageScreenBytes()) << out_file;
    EXPECT_EQ(dir.ReadFile("hi.txt"), "Hi\r\n") << out_file;
  }
}

struct RoundTripCase {
  const char* label;
  std::string bytes;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

// Lines of varied lengths and bytes (tabs and 80h to FFh included, never
// CR, LF, NUL or 1Ah inside a line), each ended by CR LF, to the given size.
std::string TextOfSize(size_t size) {
  std::string text;
  for (int i = 0; text.size() + 2 <= size; ++i) {
    size_t length = static_cast<size_t>((i * 37) % 71);
    length = std::min(length, size - text.size() - 2);
    // Leave no tail too short for a line end of its own.
    if (size - text.size() - 2 - length == 1) ++length;
    for (size_t j = 0; j < length; ++j) {
      const int value = 0x20 + static_cast<int>((static_cast<size_t>(i) * 31 + j * 7) % 0xE0);
      text.push_back(static_cast<char>(j % 13 == 5 ? '\t' : value));
    }
    text += "\r\n";
  }
  return text;
}

class EndToEndRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Replaying OutFile as DEBUG does re-creates InFile byte for byte, under its
// upper-case name.
TEST_P(EndToEndRoundTrip, ReplayedScriptRecreatesInFile) {
  const std::string& bytes = GetParam().bytes;
  TempDir dir;
  dir.WriteFile("round.txt", bytes);
  const auto result = RunHexscribIn(dir.path(), {"round.txt", "round.dbg"});
  ASSERT_EQ(result.exit_status, 0);
  const auto replay = ReplayDebugScript(dir.ReadFile("ROUND.DBG"));
  EXPECT_EQ(replay.errors, std::vector<std::string>{});
  EXPECT_TRUE(replay.quit);
  EXPECT_EQ(replay.overlong_lines, 0);
  ASSERT_EQ(replay.written.size(), 1u);
  EXPECT_EQ(replay.written.begin()->first, "ROUND.TXT");
  EXPECT_TRUE(replay.written.begin()->second == bytes)
      << "re-created " << replay.written.begin()->second.size() << " bytes of " << bytes.size();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EndToEndRoundTrip,
    testing::Values(RoundTripCase{"EmptyFile", ""}, RoundTripCase{"OneLine", "Hello, world.\r\n"},
                    RoundTripCase{"EmptyLinesOnly", "\r\n\r\n\r\n"},
                    RoundTripCase{"ManyLines", TextOfSize(5000)},
                    RoundTripCase{"LargestDebugCanWrite", TextOfSize(65280)}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

TEST(EndToEnd, GeneratedTextHasTheAskedSizeAndOnlyCrLfLineEnds) {
  const std::string text = TextOfSize(65280);
  EXPECT_EQ(text.size(), 65280u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    ASSERT_NE(ch, '\0');
    ASSERT_NE(ch, '\x1A');
    if (ch == '\r') {
      ASSERT_EQ(text[i + 1], '\n') << i;
    }
    if (ch == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << i;
    }
  }
}

}  // namespace
