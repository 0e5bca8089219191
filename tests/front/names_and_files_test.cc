// The promise users trust the tool with: it opens the files they named and
// no other, never changes a file that was there before, and the script it
// leaves is the script of their file; tried as a careless or hostile user
// would, with the real binary on real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::ERow;
using testing_support::ReadWholeFile;
using testing_support::RealPath;
using testing_support::RunHexscrib;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::TrailerFor;
using testing_support::UsageScreenBytes;
using testing_support::WriteWholeFile;

// The script of a file holding "ab" and a line end, named `name` in its N line.
std::string ScriptForAb(const std::string& name) {
  return ERow(0x100, "61 62 0D 0A ") + TrailerFor(name, "4");
}

// The names in a directory, to show that nothing appeared or went.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NamesAndFiles, ClosedStandardInputAndOutputNeverBecomeOutFile) {
  TempDir dir;
  dir.WriteFile("in.txt", "ab\r\n");
  BinaryRun run;
  run.arguments = {"in.txt", "out.dbg"};
  run.directory = dir.path();
  run.output = BinaryRun::Output::kClosed;
  run.close_standard_input = true;
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(dir.ReadFile("OUT.DBG"), ScriptForAb("IN.TXT"));
}

// In a directory whose Linux name holds a backslash, relative names are
// found there, not in the directory the backslash would name on DOS.
TEST(NamesAndFiles, BackslashInTheWorkingDirectoryStaysPartOfItsName) {
  TempDir dir;
  const std::string working = dir.PathOf("x\\y");
  std::filesystem::create_directories(working);
  std::filesystem::create_directories(dir.PathOf("x/y"));
  WriteWholeFile(working + "/a.txt", "ab\r\n");
  WriteWholeFile(dir.PathOf("x/y/a.txt"), "other\r\n");
  const BinaryResult result = RunHexscribIn(working, {"a.txt", "b.dbg"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(working + "/B.DBG"), ScriptForAb("A.TXT"));
  EXPECT_EQ(Entries(dir.PathOf("x/y")), std::vector<std::string>{"a.txt"});
}

// DOS never had a current directory longer than 64 characters; a deep Linux
// working directory must not make every relative name too long.
TEST(NamesAndFiles, DeepWorkingDirectoryTakesRelativeNames) {
  TempDir dir;
  std::string working = RealPath(dir.path());
  while (working.size() < 152) working += "/a-long-directory-name";
  std::filesystem::create_directories(working);
  WriteWholeFile(working + "/a.txt", "ab\r\n");
  const BinaryResult result = RunHexscribIn(working, {"a.txt", "b.dbg"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(working + "/B.DBG"), ScriptForAb("A.TXT"));
}

// "OUT." is the name OUT with an empty extension, as on DOS.
TEST(NamesAndFiles, NameEndingInADotIsTheNameWithoutIt) {
  TempDir dir;
  dir.WriteFile("a.txt", "ab\r\n");
  dir.WriteFile("OUT", "kept");
  const BinaryResult refused = RunHexscribIn(dir.path(), {"a.txt", "out."});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.standard_output, "OUT. already exists.\r\n" + UsageScreenBytes());
  EXPECT_EQ(dir.ReadFile("OUT"), "kept");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"OUT", "a.txt"}));

  dir.WriteFile("B", "ab\r\n");
  const BinaryResult found = RunHexscribIn(dir.path(), {"b.", "x.dbg"});
  EXPECT_EQ(found.exit_status, 0);
  EXPECT_EQ(dir.ReadFile("X.DBG"), ScriptForAb("B."));
}

// A DOS command tail ends at its CR: an argument holding one would be cut
// into another name, so it is refused.
TEST(NamesAndFiles, ArgumentHoldingACarriageReturnOrLineFeedShowsTheUsageScreen) {
  for (const char* out_file : {"e\rf.dbg", "e\nf.dbg"}) {
    TempDir dir;
    dir.WriteFile("in.txt", "ab\r\n");
    const BinaryResult result = RunHexscribIn(dir.path(), {"in.txt", out_file});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, UsageScreenBytes());
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"in.txt"});
  }
}

// A FIFO as InFile is read as a pipe's reader reads: it waits for a writer
// and for its data.
TEST(NamesAndFiles, FifoInFileWaitsForItsWriter) {
  TempDir dir;
  const std::string fifo = dir.PathOf("feed.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Without blocking: a run that has given up leaves no reader.
    int fd = -1;
    for (int tries = 0; tries < 200 && fd < 0; ++tries) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (fd < 0) return;
    const ssize_t written = write(fd, "ab\r\n", 4);
    EXPECT_EQ(written, 4);
    close(fd);
  });
  const BinaryResult result = RunHexscribIn(dir.path(), {"feed.txt", "out.dbg"});
  writer.join();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.ReadFile("OUT.DBG"), ScriptForAb("FEED.TXT"));
}

}  // namespace
