// The standard-output route gathers the console's lines into large writes;
// whatever way the process ends, every gathered line must have been written,
// or, where the standard output is not read, the bytes written must still be
// a beginning of the console's; and a signal that ends the run leaves OutFile
// with every line completed before it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/tmux_session.h"

namespace {

using testing_support::RunHexscribIn;
using testing_support::SpawnHexscrib;
using testing_support::TempDir;
using testing_support::ManyLines;
using testing_support::WaitForChild;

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

// The E rows of a text, in order, each with its line end.
std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start)) {
    if (text.compare(start, 2, "E ") == 0) rows.push_back(text.substr(start, end + 2 - start));
  }
  return rows;
}

testing::AssertionResult IsPrefixOf(const std::string& part, const std::string& whole) {
  if (part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0) return testing::AssertionSuccess();
  size_t same = 0;
  while (same < part.size() && same < whole.size() && part[same] == whole[same]) ++same;
  return testing::AssertionFailure() << part.size() << " bytes are no prefix of the " << whole.size()
                                     << " expected: they differ at byte " << same;
}

// A reader of a pipe that takes a block, then pauses: a slow consumer. It
// reads until the writer has gone.
class SlowReader {
 public:
  SlowReader(int fd, std::chrono::microseconds pause)
      : thread_([this, fd, pause] {
          char block[4096];
          while (true) {
            const ssize_t got = read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) {
              std::this_thread::sleep_for(pause);
              continue;
            }
            if (got <= 0) break;
            {
              const std::lock_guard<std::mutex> lock(mutex_);
              bytes_.append(block, static_cast<size_t>(got));
            }
            received_ += static_cast<size_t>(got);
            std::this_thread::sleep_for(pause);
          }
        }) {}
  ~SlowReader() {
    if (thread_.joinable()) thread_.join();
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  size_t received() const { return received_; }
  // Everything read, once the writer has gone.
  std::string Finish() {
    thread_.join();
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  std::atomic<size_t> received_{0};
  std::thread thread_;
};

// The child's exit status, or 128 + its signal; -1 when it had not ended
// within the time given (it is then killed).
int WaitForChildWithin(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How long a wait for a point inside the conversion of the 4 MiB input may
// last: the whole conversion takes a few seconds under AddressSanitizer on a
// loaded machine.
constexpr std::chrono::seconds kConversionWait{30};

// Ends a child that the test gives up on, so that nothing waits on it.
void StopChild(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// A pipe whose ends the run does not inherit but for the one it is given.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() {
    CloseReadEnd();
    CloseWriteEnd();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseReadEnd() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void CloseWriteEnd() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

class GatheredOutput : public testing::Test {
 protected:
  // One conversion to compare with, run to its end.
  void SetUp() override {
    dir_.WriteFile("in.txt", ManyLines(4 << 20));
    const auto whole = RunHexscribIn(dir_.path(), {"in.txt", "whole.dbg"});
    ASSERT_EQ(whole.exit_status, 0);
    console_ = whole.standard_output;
    script_ = dir_.ReadFile("WHOLE.DBG");
  }

  // Waits until the child's OutFile has at least `bytes` on the disk. A child
  // that did not get there is killed and reaped: the test ends at once.
  testing::AssertionResult WaitForOutFile(pid_t child, const std::string& name, size_t bytes) const {
    testing::AssertionResult reached = testing_support::PollWhileRunning(
        child, [&] { return dir_.Exists(name) && dir_.ReadFile(name).size() >= bytes; }, kConversionWait);
    if (!reached) StopChild(child);
    return reached << ": " << name << " short of " << bytes << " bytes";
  }

  // What a run cut short must leave in OutFile: a beginning of the script
  // that ends with a whole line, holding every row the console shows.
  void ExpectCompletedLines(const std::string& cut, const std::string& console) const {
    EXPECT_TRUE(IsPrefixOf(cut, script_)) << "OutFile";
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut.substr(cut.size() - 2), "\r\n") << "OutFile ends inside a line";
    const std::vector<std::string> shown = RowsOf(console);
    if (!shown.empty()) {
      EXPECT_NE(cut.find(shown.back()), std::string::npos) << "a row on the console is not in OutFile: " << shown.back();
    }
  }

  TempDir dir_;
  std::string console_;
  std::string script_;
};

class GatheredOutputEndingSignal : public GatheredOutput, public testing::WithParamInterface<int> {};

std::string SignalName(const testing::TestParamInfo<int>& info) {
  return info.param == SIGTERM ? "Sigterm" : info.param == SIGHUP ? "Sighup" : std::to_string(info.param);
}

// The standard output a file: each row reaches it in order, and OutFile
// receives its waiting lines, whatever the moment of the signal.
TEST_P(GatheredOutputEndingSignal, WritesEveryGatheredLineAndEveryCompletedLineOfOutFile) {
  const int signal_number = GetParam();
  for (const size_t moment : {100000u, 200001u, 300007u}) {
    SCOPED_TRACE(moment);
    const std::string name = "CUT" + std::to_string(moment % 10) + ".DBG";
    const pid_t child = SpawnHexscrib(dir_.path(), {"in.txt", name}, dir_.PathOf("console.txt"));
    ASSERT_GT(child, 0);
    // Some blocks of OutFile on the disk, but the run far from its end.
    ASSERT_TRUE(WaitForOutFile(child, name, moment));
    kill(child, signal_number);
    bool killed = false;
    EXPECT_EQ(WaitForChild(child, &killed), 128 + signal_number);
    EXPECT_TRUE(killed);

    const std::string console = dir_.ReadFile("console.txt");
    const std::string cut = dir_.ReadFile(name);
    ASSERT_LT(cut.size(), script_.size()) << "the run ended before the signal";
    EXPECT_TRUE(IsPrefixOf(console, console_)) << "the console";
    EXPECT_EQ(console.substr(console.size() - 2), "\r\n") << "the console ends inside a line";
    ExpectCompletedLines(cut, console);
    // Every row on the disk was echoed, in order; only the last may have
    // been cut off between OutFile and the console.
    std::vector<std::string> rows = EchoedRows(cut);
    if (!rows.empty() && cut.size() >= rows.back().size() &&
        cut.compare(cut.size() - rows.back().size(), rows.back().size(), rows.back()) == 0) {
      rows.pop_back();
    }
    size_t at = 0;
    for (const std::string& row : rows) {
      at = console.find(row, at);
      ASSERT_NE(at, std::string::npos) << "echo of a row on the disk is missing: " << row;
    }
  }
}

// The standard output a pipe whose reader never reads: the run waits on it,
// and the signal still ends the run at once.
TEST_P(GatheredOutputEndingSignal, EndsTheRunWhileTheStandardOutputIsNotRead) {
  const int signal_number = GetParam();
  Pipe output;
  ASSERT_GE(output.read_end, 0);
  const pid_t child = testing_support::SpawnHexscribWithOutput(dir_.path(), {"in.txt", "stuck.dbg"}, output.write_end);
  ASSERT_GT(child, 0);
  output.CloseWriteEnd();
  ASSERT_TRUE(WaitForOutFile(child, "STUCK.DBG", 1));
  // The pipe is full long before this: the run waits in a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, signal_number);
  EXPECT_EQ(WaitForChildWithin(child, std::chrono::seconds(10)), 128 + signal_number)
      << "the run did not end while its output was not read";
  std::string console;
  char block[65536];
  for (ssize_t got = read(output.read_end, block, sizeof block); got > 0;
       got = read(output.read_end, block, sizeof block)) {
    console.append(block, static_cast<size_t>(got));
  }
  EXPECT_TRUE(IsPrefixOf(console, console_)) << "the console";
  ExpectCompletedLines(dir_.ReadFile("STUCK.DBG"), console);
}

INSTANTIATE_TEST_SUITE_P(Signals, GatheredOutputEndingSignal, testing::Values(SIGTERM, SIGHUP), SignalName);

// Two ending signals close together, while the console goes to a slow
// reader: the bytes on the standard output are still a beginning of the
// console's, never a block written twice.
TEST_F(GatheredOutput, TwoEndingSignalsLeaveTheConsoleAPrefix) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    Pipe output;
    ASSERT_GE(output.read_end, 0);
    const std::string name = "TWO" + std::to_string(run) + ".DBG";
    const pid_t child = testing_support::SpawnHexscribWithOutput(dir_.path(), {"in.txt", name}, output.write_end);
    ASSERT_GT(child, 0);
    output.CloseWriteEnd();
    SlowReader reader(output.read_end, std::chrono::microseconds(500));
    const testing::AssertionResult read = testing_support::PollWhileRunning(
        child, [&] { return reader.received() >= 256 * 1024; }, kConversionWait);
    if (!read) StopChild(child);  // the reader reads until the run has gone
    ASSERT_TRUE(read) << "256 KiB of the console";
    kill(child, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGHUP);
    // The run ends by the first signal it takes: SIGTERM, unless it did not
    // run between the two, when the kernel hands over the lower-numbered
    // SIGHUP first.
    const int status = WaitForChildWithin(child, std::chrono::seconds(10));
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGHUP) << status;
    const std::string console = reader.Finish();
    ASSERT_TRUE(IsPrefixOf(console, console_)) << "the console";
    ExpectCompletedLines(dir_.ReadFile(name), console);
  }
}

// A standard output left non-blocking by whoever made the pipe, read
// slowly: every byte of the console arrives, in order.
TEST_F(GatheredOutput, ANonBlockingStandardOutputGetsEveryByte) {
  const TempDir reference;
  reference.WriteFile("short.txt", ManyLines(1 << 20));
  const auto whole = RunHexscribIn(reference.path(), {"short.txt", "slow.dbg"});
  ASSERT_EQ(whole.exit_status, 0);
  dir_.WriteFile("short.txt", reference.ReadFile("short.txt"));
  Pipe output;
  ASSERT_GE(output.read_end, 0);
  ASSERT_EQ(fcntl(output.write_end, F_SETFL, fcntl(output.write_end, F_GETFL) | O_NONBLOCK), 0);
  const pid_t child =
      testing_support::SpawnHexscribWithOutput(dir_.path(), {"short.txt", "slow.dbg"}, output.write_end);
  ASSERT_GT(child, 0);
  output.CloseWriteEnd();
  SlowReader reader(output.read_end, std::chrono::microseconds(200));
  EXPECT_EQ(WaitForChildWithin(child, std::chrono::seconds(60)), 0);
  const std::string console = reader.Finish();
  EXPECT_EQ(console.size(), whole.standard_output.size());
  EXPECT_TRUE(console == whole.standard_output) << IsPrefixOf(console, whole.standard_output).message();
  EXPECT_EQ(dir_.ReadFile("SLOW.DBG"), reference.ReadFile("SLOW.DBG"));
}

}  // namespace
