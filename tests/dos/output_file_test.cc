// OutFile's gathered blocks on the machine's own file system: whatever the
// input and however the run ends, the finished OutFile holds no room past
// the block of its last byte, and its bytes are the script; a run killed
// where nothing can run leaves at most one gathered block's room.
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/file_room.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/tmux_session.h"

namespace {

using testing_support::ManyLines;
using testing_support::ReadWholeFile;
using testing_support::RoomPastEnd;
using testing_support::RunHexscribIn;
using testing_support::TempDir;

// The room check itself sees room reserved past a file's end.
TEST(RoomPastEnd, SeesRoomReservedPastTheLastByte) {
  TempDir dir;
  const std::string path = dir.PathOf("reserved");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  const bool reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
  close(fd);
  if (!reserved) GTEST_SKIP() << "the temporary directory's file system reserves no room";
  EXPECT_GT(RoomPastEnd(path).value_or(0), 0);
}

struct EndingCase {
  const char* label;
  std::string text;
  int exit_status;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.label; }

class GivenBackRoom : public testing::TestWithParam<EndingCase> {};

TEST_P(GivenBackRoom, OutFileHoldsNoRoomPastItsLastBlock) {
  const EndingCase& c = GetParam();
  TempDir dir;
  dir.WriteFile("in.txt", c.text);
  const auto result = RunHexscribIn(dir.path(), {"in.txt", "out.dbg"});
  EXPECT_EQ(result.exit_status, c.exit_status);
  const std::string out = ReadWholeFile(dir.PathOf("OUT.DBG"));
  EXPECT_GT(out.size(), 64u << 10);
  EXPECT_EQ(RoomPastEnd(dir.PathOf("OUT.DBG")), 0) << out.size() << " bytes";
}

// The room ahead is sized by what the rest of the input is likely to make:
// a run that ends as its input foretold, one whose input ends in bytes that
// make nothing (NUL bytes are dropped), one that stops before its input's
// end, and one whose lines make far more at the end than at the start.
INSTANTIATE_TEST_SUITE_P(
    Runs, GivenBackRoom,
    testing::Values(EndingCase{"InputAsForetold", ManyLines(60 << 10), 0},
                    EndingCase{"InputEndingInNulBytes", ManyLines(60 << 10) + std::string(300 << 10, '\0'), 0},
                    EndingCase{"LineTooLongAfterManyRows",
                               ManyLines(60 << 10) + std::string(40000, 'x') + "\r\n" + ManyLines(60 << 10), 1},
                    EndingCase{"DenserAtTheEnd", std::string(20 << 10, '\0') + ManyLines(30 << 10) +
                                                     std::string(40 << 10, '\r'), 0}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.label; });

// SIGKILL leaves no time to give room back: what is reserved ahead of
// what is written is at most one gathered block, 64 KiB. Killed at several
// points of a long run, OutFile never holds more room than that past its end.
TEST(KilledRun, LeavesAtMostOneGatheredBlockOfRoom) {
  TempDir dir;
  dir.WriteFile("in.txt", ManyLines(8 << 20));
  for (const off_t reached : {off_t{300} << 10, off_t{1} << 20, off_t{3} << 20}) {
    unlink(dir.PathOf("OUT.DBG").c_str());
    const pid_t child = testing_support::SpawnHexscrib(dir.path(), {"in.txt", "out.dbg"}, "/dev/null");
    ASSERT_GT(child, 0);
    const testing::AssertionResult grown = testing_support::PollWhileRunning(
        child,
        [&] {
          struct stat info {};
          return stat(dir.PathOf("OUT.DBG").c_str(), &info) == 0 && info.st_size >= reached;
        },
        std::chrono::seconds(30));
    kill(child, SIGKILL);
    testing_support::WaitForChild(child);
    ASSERT_TRUE(grown) << "OutFile of " << reached << " bytes";
    const std::optional<int64_t> room = RoomPastEnd(dir.PathOf("OUT.DBG"));
    if (!room) GTEST_SKIP() << "the room of a file cannot be examined here";
    EXPECT_LE(*room, 64 << 10) << "killed past " << reached << " bytes";
  }
}

}  // namespace
