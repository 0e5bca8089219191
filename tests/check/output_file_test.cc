// -o FILE writes the re-created file, and only ever a new file of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/check_runs.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::HexscribCheckBinary;
using testing_support::RunHexscrib;
using testing_support::RunHexscribCheckIn;
using testing_support::RunHexscribIn;
using testing_support::TempDir;

constexpr const char* kScript = "E 100 48 69 0D 0A \r\nNHI.TXT\r\nRCX\r\n4\r\nW\r\nQ\r\n\r\n";

TEST(OutputFile, HoldsTheFileDebugWrites) {
  TempDir dir;
  dir.WriteFile("hi.dbg", kScript);
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"hi.dbg", "-o", "hi.txt"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.ReadFile("hi.txt"), "Hi\r\n");
  struct stat info {};
  ASSERT_EQ(stat(dir.PathOf("hi.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(OutputFile, AnExistingFileIsLeftAsItIs) {
  TempDir dir;
  dir.WriteFile("hi.dbg", kScript);
  dir.WriteFile("hi.txt", "precious");
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"-o", "hi.txt", "hi.dbg"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_error, "hexscrib-check: hi.txt: File exists\n");
  EXPECT_EQ(dir.ReadFile("hi.txt"), "precious");
}

// A link in FILE's place is not followed, whether it leads to a file or to
// nothing yet.
TEST(OutputFile, ALinkInItsPlaceIsNotFollowed) {
  TempDir dir;
  dir.WriteFile("hi.dbg", kScript);
  dir.WriteFile("victim", "precious");
  ASSERT_EQ(symlink("victim", dir.PathOf("to-victim").c_str()), 0);
  ASSERT_EQ(symlink("nothing-yet", dir.PathOf("dangling").c_str()), 0);
  for (const char* link : {"to-victim", "dangling"}) {
    const BinaryResult result = RunHexscribCheckIn(dir.path(), {"-o", link, "hi.dbg"});
    EXPECT_EQ(result.exit_status, 2) << link;
    EXPECT_EQ(result.standard_error, std::string("hexscrib-check: ") + link + ": File exists\n");
  }
  EXPECT_EQ(dir.ReadFile("victim"), "precious");
  EXPECT_FALSE(dir.Exists("nothing-yet"));
}

// Run as an ordinary user (nobody, when the test runs as root), so that the
// directory's mode holds.
TEST(OutputFile, ADirectoryThatRefusesGivesStatusTwo) {
  TempDir dir;
  dir.WriteFile("hi.dbg", kScript);
  ASSERT_EQ(mkdir(dir.PathOf("closed").c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.PathOf("hi.dbg").c_str(), 0644), 0);
  BinaryRun run;
  run.binary = HexscribCheckBinary();
  run.arguments = {"hi.dbg", "-o", "closed/hi.txt"};
  run.directory = dir.path();
  run.as_unprivileged_user = true;
  const BinaryResult result = RunHexscrib(run);
  if (result.exit_status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_error, "hexscrib-check: closed/hi.txt: Permission denied\n");
  EXPECT_FALSE(dir.Exists("closed/hi.txt"));
}

// Nothing to write: no file, or two DEBUGs that disagree on the bytes. The
// check's verdict stands; FILE is not made.
TEST(OutputFile, IsNotMadeWhenThereIsNoOneFileToWrite) {
  TempDir dir;
  dir.WriteFile("none.dbg", "E 100 41\r\nQ\r\n");
  // The older DEBUG cuts the last value, 38, to 3.
  std::string row = "E 100";
  for (int i = 0; i < 24; ++i) row += " 41";
  dir.WriteFile("cut.dbg", row + " 38\r\nNA.TXT\r\nRCX\r\n19\r\nW\r\nQ\r\n");
  const struct {
    const char* script;
    const char* reason;
  } cases[] = {{"none.dbg", "DEBUG writes no file"},
               {"cut.dbg", "the older and the newer DEBUG write different bytes"}};
  for (const auto& c : cases) {
    const BinaryResult result = RunHexscribCheckIn(dir.path(), {"-o", "out", c.script});
    EXPECT_EQ(result.exit_status, 1) << c.script;
    EXPECT_EQ(result.standard_error, std::string("hexscrib-check: out not written: ") + c.reason + "\n");
    EXPECT_FALSE(dir.Exists("out"));
  }
}

std::set<std::string> NamesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A file-size limit stops the write part way, as a full disk does, with no
// privileges needed: FILE is not made at all, nothing is left beside it, and
// a run with room makes it whole.
TEST(OutputFile, IsWholeOrNotThereAfterADiskFull) {
  TempDir dir;
  std::string text;
  while (text.size() < 4000) text += "A line of text to come back.\r\n";
  dir.WriteFile("in.txt", text);
  ASSERT_EQ(RunHexscribIn(dir.path(), {"in.txt", "out.dbg"}).exit_status, 0);
  for (const long limit : {0L, 512L, static_cast<long>(text.size()) - 1}) {
    BinaryRun run;
    run.binary = HexscribCheckBinary();
    run.arguments = {"-o", "back.txt", "OUT.DBG"};
    run.directory = dir.path();
    run.file_size_limit = limit;
    const BinaryResult result = RunHexscrib(run);
    EXPECT_EQ(result.exit_status, 2) << limit;
    EXPECT_EQ(result.standard_error, "hexscrib-check: back.txt: File too large\n") << limit;
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"in.txt", "OUT.DBG"})) << limit;
  }
  const BinaryResult retry = RunHexscribCheckIn(dir.path(), {"-o", "back.txt", "OUT.DBG", "in.txt"});
  EXPECT_EQ(retry.exit_status, 0) << retry.standard_error;
  EXPECT_EQ(dir.ReadFile("back.txt"), text);
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"in.txt", "OUT.DBG", "back.txt"}));
}

// -o - writes the file to standard output, as Linux tools take "-"; the
// report then goes to standard error, so the two never mix, and no file
// named "-" is made (./- makes one).
TEST(OutputFile, DashIsTheStandardOutput) {
  TempDir dir;
  dir.WriteFile("hi.dbg", kScript);
  dir.WriteFile("none.dbg", "E 100 41\r\nQ\r\n");
  const BinaryResult report = RunHexscribCheckIn(dir.path(), {"hi.dbg"});
  const BinaryResult dash = RunHexscribCheckIn(dir.path(), {"-o", "-", "hi.dbg"});
  EXPECT_EQ(dash.exit_status, 0);
  EXPECT_EQ(dash.standard_output, "Hi\r\n");
  EXPECT_EQ(dash.standard_error, report.standard_output);
  EXPECT_FALSE(dir.Exists("-"));

  const BinaryResult none = RunHexscribCheckIn(dir.path(), {"-o", "-", "none.dbg"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.standard_output, "");
  EXPECT_TRUE(none.standard_error.ends_with("\nhexscrib-check: (standard output) not written: DEBUG writes no file\n"))
      << none.standard_error;

  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"-o", "./-", "hi.dbg"}).exit_status, 0);
  EXPECT_EQ(dir.ReadFile("-"), "Hi\r\n");
}

}  // namespace
