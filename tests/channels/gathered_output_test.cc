// The standard-output route gathers the console's lines into large writes;
// whatever way the process ends, every gathered line must have been written.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_support::RunHexscribIn;
using testing_support::SpawnHexscrib;
using testing_support::TempDir;
using testing_support::WaitForChild;

// Short lines, so that rows end by bytes and by line ends alike.
std::string ManyLines(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "line " + std::to_string(i) + " of a text to convert\r\n";
  }
  return text;
}

// The rows that the console echoes: every E row whose last token is a byte's
// and not "0D " or "0A " of a line end.
std::vector<std::string> EchoedRows(const std::string& script) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end = script.find("\r\n"); end != std::string::npos;
       start = end + 2, end = script.find("\r\n", start)) {
    const std::string row = script.substr(start, end - start);
    if (row.rfind("E ", 0) != 0) continue;
    const bool line_end = row.size() >= 3 && (row.compare(row.size() - 3, 3, "0D ") == 0 ||
                                             row.compare(row.size() - 3, 3, "0A ") == 0);
    if (!line_end) rows.push_back(row + "\r\n");
  }
  return rows;
}

TEST(GatheredOutput, SigtermWritesEveryGatheredLineFirst) {
  TempDir dir;
  dir.WriteFile("in.txt", ManyLines(4 << 20));
  const auto whole = RunHexscribIn(dir.path(), {"in.txt", "whole.dbg"});
  ASSERT_EQ(whole.exit_status, 0);

  const std::string console_path = dir.PathOf("console.txt");
  const pid_t child = SpawnHexscrib(dir.path(), {"in.txt", "cut.dbg"}, console_path);
  ASSERT_GT(child, 0);
  // Some blocks of OutFile on the disk, but the run far from its end.
  for (int i = 0; i < 2000 && (!dir.Exists("CUT.DBG") || dir.ReadFile("CUT.DBG").size() < 200000);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  bool killed = false;
  EXPECT_EQ(WaitForChild(child, &killed), 128 + SIGTERM);
  EXPECT_TRUE(killed);

  const std::string console = dir.ReadFile("console.txt");
  const std::string script = dir.ReadFile("CUT.DBG");
  ASSERT_LT(script.size(), dir.ReadFile("WHOLE.DBG").size()) << "the run ended before the signal";
  EXPECT_EQ(whole.standard_output.compare(0, console.size(), console), 0)
      << "the console is not a prefix of a whole run's";
  EXPECT_EQ(console.substr(console.size() - 2), "\r\n") << "the console ends inside a line";
  // Every row that reached the disk was echoed before the next block went
  // out, so it is in the console's output, in order.
  size_t at = 0;
  for (const std::string& row : EchoedRows(script.substr(0, script.rfind("\r\n") + 2))) {
    at = console.find(row, at);
    ASSERT_NE(at, std::string::npos) << "echo of a row on the disk is missing: " << row;
  }
}

}  // namespace
