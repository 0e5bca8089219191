// The break key: a break request is acted on at the start of the next step,
// so every line is written whole or not at all; the run ends through the end
// routine with "*Break*", the closing prompt on a terminal and status 130.
// Before the first break check the key neither ends nor breaks the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/failure.h"
#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "support/test_program.h"
#include "support/tmux_session.h"

namespace {

using testing_support::FakeRun;
using testing_support::TempDir;

// The closing prompt's own text, without the line ends around it: as it
// stands on a row of the screen.
constexpr std::string_view kClosingPromptText =
    testing_support::kClosingPrompt.substr(2, testing_support::kClosingPrompt.size() - 4);

// ---- through the fake, at every break check of a run ----

const std::string kText = "Hello, world! A second row.\r\n";
const std::string kScript =
    "E 100 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 20 41 20 \r\n"
    "E 110 73 65 63 6F 6E 64 20 72 6F 77 2E 0D 0A \r\n"
    "NHI.TXT\r\nRCX\r\n1D\r\nW\r\nQ\r\n\r\n";
const std::string kConsole = kScript + testing_support::CompletionReport("HI.TXT", "HI.DBG");

// Every ErrorCode a failure can carry.
constexpr hexscrib::ErrorCode kFailureCodes[] = {5,  6,  7,  14, 24, 25, 27, 52, 53, 54, 55, 57,
                                                 61, 62, 63, 64, 67, 68, 70, 71, 72, 75, 76};

size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

testing::AssertionResult IsWholeLinesPrefix(const std::string& part, const std::string& whole) {
  if (whole.compare(0, part.size(), part) != 0 || part.size() > whole.size()) {
    return testing::AssertionFailure() << testing::PrintToString(part) << " does not begin "
                                       << testing::PrintToString(whole);
  }
  if (!part.empty() && !part.ends_with("\r\n")) {
    return testing::AssertionFailure() << testing::PrintToString(part) << " ends inside a line";
  }
  return testing::AssertionSuccess();
}

// The whole run on the test's own Program, so that its state can be looked
// at once the run has ended.
int ConvertHi(FakeRun& run) { return hexscrib::RunProgram(run.program(), {"hi.txt", "hi.dbg"}); }

// One run of kText with the break key noted just before break check `check`.
testing::AssertionResult BreaksCleanlyAt(long check) {
  FakeRun run;
  dos::FakeDos& fake = run.fake();
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", kText);
  fake.RequestBreakAtCheck(check);
  const int status = ConvertHi(run);
  if (status != 130) return testing::AssertionFailure() << "status " << status;
  const std::string& output = fake.standard_output();
  if (!output.ends_with("*Break*")) {
    return testing::AssertionFailure() << "output ends " << testing::PrintToString(output);
  }
  const std::string console = output.substr(0, output.size() - 7);
  if (auto whole = IsWholeLinesPrefix(console, kConsole); !whole) return whole << " (console)";
  // Every channel was closed: OutFile received what its buffer held.
  if (fake.open_handles() != 0) return testing::AssertionFailure() << fake.open_handles() << " handles open";
  const std::string out_file = fake.FileBytes("C:\\WORK\\HI.DBG");
  if (auto whole = IsWholeLinesPrefix(out_file, kScript); !whole) return whole << " (OutFile)";
  // Script lines go to OutFile and to the console one after the other, so
  // neither is ever more than one line ahead of the other.
  const size_t shown = std::min(CountLines(console), CountLines(kScript));
  const size_t written = CountLines(out_file);
  if (written + 1 < shown || shown + 1 < written) {
    return testing::AssertionFailure() << written << " lines in OutFile, " << shown << " shown";
  }
  const hexscrib::ErrorCode pending = hexscrib::PendingErrorCode(run.runtime());
  if (pending == 0 || std::find(std::begin(kFailureCodes), std::end(kFailureCodes), pending) != std::end(kFailureCodes)) {
    return testing::AssertionFailure() << "pending code " << pending;
  }
  if (fake.keys_waited() != 0) return testing::AssertionFailure() << "a key was waited for";
  if (!fake.restored() || !fake.break_checking()) return testing::AssertionFailure() << "not restored";
  return testing::AssertionSuccess();
}

TEST(BreakThroughTheFake, AtEveryBreakCheckTheRunStopsBetweenWholeLines) {
  dos::FakeDos reference;
  reference.SetCurrentDirectory("WORK");
  reference.AddFile("C:\\WORK\\HI.TXT", kText);
  reference.CountBreakChecks();
  ASSERT_EQ(hexscrib::RunProgram(reference, {"hi.txt", "hi.dbg"}), 0);
  ASSERT_EQ(reference.FileBytes("C:\\WORK\\HI.DBG"), kScript);
  ASSERT_EQ(reference.standard_output(), kConsole);
  const long checks = reference.break_checks();
  // At least one before each line written, besides the driver's steps.
  ASSERT_GT(checks, 8 + 11);
  for (long check = 1; check <= checks; ++check) {
    ASSERT_TRUE(BreaksCleanlyAt(check)) << "break at check " << check << " of " << checks;
  }
}

// A signal from outside that ends the process is taken at the same checks,
// but shows neither "*Break*" nor the prompt, also on a console; OutFile
// still receives every line completed before it.
TEST(BreakThroughTheFake, AnEndingSignalAtEveryBreakCheckLeavesWholeLinesAndNoPrompt) {
  dos::FakeDos reference;
  reference.SetCurrentDirectory("WORK");
  reference.AddFile("C:\\WORK\\HI.TXT", kText);
  reference.CountBreakChecks();
  ASSERT_EQ(hexscrib::RunProgram(reference, {"hi.txt", "hi.dbg"}), 0);
  const long checks = reference.break_checks();
  for (long check = 1; check <= checks; ++check) {
    SCOPED_TRACE(check);
    dos::FakeDos fake;
    fake.SetCurrentDirectory("WORK");
    fake.AddFile("C:\\WORK\\HI.TXT", kText);
    fake.SetConsole(true, true);
    fake.SendEndingSignalAtCheck(check, SIGTERM);
    hexscrib::RunProgram(fake, {"hi.txt", "hi.dbg"});
    EXPECT_EQ(fake.EndingSignal(), SIGTERM);
    EXPECT_EQ(fake.standard_output(), "");
    EXPECT_EQ(fake.keys_waited(), 0);
    EXPECT_EQ(fake.open_handles(), 0);
    EXPECT_TRUE(fake.restored());
    const std::string out_file = fake.FileBytes("C:\\WORK\\HI.DBG");
    EXPECT_TRUE(IsWholeLinesPrefix(out_file, kScript));
    // Each script line goes to OutFile before the screen shows it.
    const std::string& screen = fake.screen();
    for (size_t start = 0, end = screen.find('\n'); end != std::string::npos;
         start = end + 1, end = screen.find('\n', start)) {
      const std::string row = screen.substr(start, end - start);
      if (row.rfind("E ", 0) == 0) {
        EXPECT_NE(out_file.find(row + "\r\n"), std::string::npos) << row;
      }
    }
  }
}

// The break key pressed as the fake opens InFile: acted on at the next break
// check, with InFile open and OutFile not yet made.
void PressBreakKeyAsInFileOpens(dos::FakeDos& fake) {
  fake.SetCallObserver([&fake](const dos::FakeEvent& event) {
    if (event.call == dos::FakeCall::kOpen && event.name == "C:\\WORK\\HI.TXT") fake.PressBreakKey();
  });
}

TEST(BreakThroughTheFake, OnTheConsoleTheBreakIsFollowedByTheClosingPrompt) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", kText);
  fake.SetConsole(true, true);
  PressBreakKeyAsInFileOpens(fake);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "hi.dbg"}), 130);
  // The console lines went to the screen; these went through the character output.
  EXPECT_EQ(fake.standard_output(), "*Break*" + std::string(testing_support::kClosingPrompt));
  EXPECT_EQ(fake.keys_waited(), 1);
  EXPECT_EQ(fake.open_handles(), 0);
}

TEST(BreakThroughTheFake, OnlyTheStandardInputOnTheConsoleShowsNoPrompt) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", kText);
  fake.SetConsole(true, false);
  PressBreakKeyAsInFileOpens(fake);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "hi.dbg"}), 130);
  EXPECT_TRUE(fake.standard_output().ends_with("*Break*"));
  EXPECT_EQ(fake.standard_output().find(kClosingPromptText), std::string::npos);
  EXPECT_EQ(fake.keys_waited(), 0);
}

// ---- a break at any byte of a large run ----

// Lines of 0 to 79 bytes of every value but the line-end bytes, 1Ah and NUL.
std::string MixedText(size_t size, std::mt19937& random) {
  std::string text;
  while (text.size() < size) {
    const size_t length = random() % 80;
    for (size_t i = 0; i < length; ++i) {
      char byte = static_cast<char>(random() % 256);
      if (byte == '\r' || byte == '\n' || byte == '\x1A' || byte == '\0') byte = 'x';
      text.push_back(byte);
    }
    text += "\r\n";
  }
  return text;
}

// What OutFile and the console hold at some moment of a run: every byte of
// the lines written so far, OutFile's block not yet written included.
struct Written {
  size_t out_file = 0;
  size_t console = 0;
};

// Calls `at_byte` right after the read of InFile that delivers byte `offset`.
void WatchInFileReads(FakeRun& run, size_t offset, const std::function<void()>& at_byte) {
  auto read = std::make_shared<size_t>(0);
  run.fake().SetCallObserver([read, offset, at_byte](const dos::FakeEvent& event) {
    if (event.call != dos::FakeCall::kRead || event.name != "C:\\WORK\\BIG.TXT") return;
    const size_t before = *read;
    *read += event.bytes.size();
    if (before <= offset && offset < *read) at_byte();
  });
}

Written WrittenSoFar(FakeRun& run) {
  const hexscrib::ChannelRecord* out_file = run.runtime().channels.Find(hexscrib::kOutFileChannel);
  Written written;
  written.out_file = run.fake().FileBytes("C:\\WORK\\BIG.DBG").size() + (out_file ? out_file->position : 0);
  written.console = run.fake().standard_output().size();
  return written;
}

// Nothing is written inside a line's bytes, so a break acted on at the next
// break check leaves exactly what one before the next line written leaves:
// OutFile and the console hold the lines written up to the moment the key
// was pressed, then "*Break*".
TEST(BreakThroughTheFake, AtARandomByteOfALargeRunLeavesTheLinesWrittenUntilThen) {
  std::mt19937 random(22);
  const std::string text = MixedText(3 << 20, random);
  std::vector<size_t> offsets;
  for (int i = 0; i < 50; ++i) offsets.push_back(random() % text.size());

  std::string script;
  std::string console;
  std::vector<Written> expected(offsets.size());
  {
    FakeRun reference;
    reference.fake().SetCurrentDirectory("WORK");
    reference.fake().AddFile("C:\\WORK\\BIG.TXT", text);
    auto read = std::make_shared<size_t>(0);
    reference.fake().SetCallObserver([&, read](const dos::FakeEvent& event) {
      if (event.call != dos::FakeCall::kRead || event.name != "C:\\WORK\\BIG.TXT") return;
      const size_t before = *read;
      *read += event.bytes.size();
      for (size_t i = 0; i < offsets.size(); ++i) {
        if (before <= offsets[i] && offsets[i] < *read) expected[i] = WrittenSoFar(reference);
      }
    });
    ASSERT_EQ(hexscrib::RunProgram(reference.program(), {"big.txt", "big.dbg"}), 0);
    script = reference.fake().FileBytes("C:\\WORK\\BIG.DBG");
    console = reference.fake().standard_output();
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    SCOPED_TRACE("break at byte " + std::to_string(offsets[i]));
    FakeRun run;
    run.fake().SetCurrentDirectory("WORK");
    run.fake().AddFile("C:\\WORK\\BIG.TXT", text);
    WatchInFileReads(run, offsets[i], [&run] { run.fake().PressBreakKey(); });
    EXPECT_EQ(hexscrib::RunProgram(run.program(), {"big.txt", "big.dbg"}), 130);
    const std::string out_file = run.fake().FileBytes("C:\\WORK\\BIG.DBG");
    EXPECT_EQ(out_file.size(), expected[i].out_file);
    EXPECT_TRUE(out_file == script.substr(0, expected[i].out_file));
    const std::string& shown = run.fake().standard_output();
    EXPECT_EQ(shown.size(), expected[i].console + 7);
    EXPECT_TRUE(shown == console.substr(0, expected[i].console) + "*Break*");
  }
}

// ---- the real binary and SIGINT ----

std::string LargeText(int lines) {
  std::string text;
  char line[80];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "Line %06d: the quick brown fox jumps over the lazy dog.\r\n", i);
    text += line;
  }
  return text;
}

constexpr size_t kLargeLineLength = 59;

// How long a wait for the first blocks of a large text's OutFile may last: a
// fraction of a second alone, some seconds under AddressSanitizer on a
// loaded machine.
constexpr std::chrono::seconds kLargeConversionWait{20};

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The last console line that is an E row.
std::string LastEchoedRow(const std::string& console) {
  size_t end = console.size();
  while (end > 0) {
    const size_t start = console.rfind("\r\n", end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 2;
    const std::string line = console.substr(from, end - from);
    if (line.rfind("E ", 0) == 0) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

TEST(BreakSignal, DuringALargeConversionStopsAtALineEndWithStatus130) {
  TempDir dir;
  const std::string text = LargeText(50000);
  ASSERT_EQ(text.size(), 50000 * kLargeLineLength);
  dir.WriteFile("big.txt", text);
  const pid_t pid = testing_support::SpawnHexscrib(dir.path(), {"big.txt", "big.dbg"}, dir.PathOf("stdout.txt"));
  ASSERT_GT(pid, 0);
  const testing::AssertionResult grown = testing_support::PollWhileRunning(
      pid, [&] { return FileSize(dir.PathOf("BIG.DBG")) > 64 * 1024; }, kLargeConversionWait);
  kill(pid, SIGINT);
  bool signalled = false;
  const int status = testing_support::WaitForChild(pid, &signalled);
  ASSERT_TRUE(grown) << "BIG.DBG past 64 KiB";
  EXPECT_FALSE(signalled);
  EXPECT_EQ(status, 130);

  const std::string output = dir.ReadFile("stdout.txt");
  EXPECT_TRUE(output.ends_with("\r\n*Break*")) << testing::PrintToString(output.substr(output.size() - 40));
  const std::string out_file = dir.ReadFile("BIG.DBG");
  ASSERT_TRUE(out_file.ends_with("\r\n"));

  // The same rows come from a run over the first lines only.
  TempDir reference;
  const size_t lines = out_file.size() / (3 * kLargeLineLength) + 4;
  reference.WriteFile("big.txt", text.substr(0, lines * kLargeLineLength));
  ASSERT_EQ(testing_support::RunHexscribIn(reference.path(), {"big.txt", "big.dbg"}).exit_status, 0);
  const std::string full = reference.ReadFile("BIG.DBG");
  ASSERT_GT(full.size(), out_file.size());
  EXPECT_TRUE(full.compare(0, out_file.size(), out_file) == 0) << "OutFile is not the start of the script";
  // The buffered bytes reached OutFile: it holds every row already shown.
  const std::string shown = LastEchoedRow(output);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(out_file.find(shown + "\r\n"), std::string::npos) << shown;
}

// A terminal of our own, which never answers the program's question for the
// cursor position until the test has pressed the break key.
class SilentTerminal {
 public:
  SilentTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    slave_name_ = name;
    const winsize size{24, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~SilentTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  SilentTerminal(const SilentTerminal&) = delete;
  SilentTerminal& operator=(const SilentTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

  // Runs the binary with the terminal as its controlling terminal and as its
  // standard input, output and error.
  pid_t Start(const std::string& directory, const std::vector<std::string>& arguments) {
    const std::string binary = testing_support::HexscribBinary();
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    const int tty = open(slave_name_.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0 || chdir(directory.c_str()) != 0) _exit(127);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    if (tty > 2) close(tty);
    close(master_);
    close(slave_);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }

  // Collects what the program wrote, waiting up to `wait_ms` for more.
  void Collect(int wait_ms) {
    pollfd wait{master_, POLLIN, 0};
    if (poll(&wait, 1, wait_ms) <= 0) return;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got > 0) shown_.append(chunk, static_cast<size_t>(got));
  }
  bool Shown(const std::string& text) const { return shown_.find(text) != std::string::npos; }
  void Press(const std::string& bytes) {
    const ssize_t put = write(master_, bytes.data(), bytes.size());
    (void)put;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  std::string shown_;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(BreakSignal, BeforeTheFirstBreakCheckTheKeyNeitherEndsNorBreaksTheRun) {
  TempDir dir;
  dir.WriteFile("hi.txt", "Hi\r\n\r\n");
  SilentTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
  const pid_t pid = terminal.Start(dir.path(), {"hi.txt", "hi.dbg"});
  ASSERT_GT(pid, 0);
  // The program asks for the cursor while it examines the screen at start.
  const testing::AssertionResult asked = testing_support::PollWhileRunning(pid, [&] {
    terminal.Collect(25);
    return terminal.Shown("\x1b[6n");
  });
  if (asked) {
    terminal.Press("\x03");       // the interrupt key, while the answer is awaited
    terminal.Press("\x1b[1;1R");  // then the answer: row 1, column 1
  }
  int status = 0;
  const bool ended = testing_support::PollUntil([&] {
    terminal.Collect(25);
    return waitpid(pid, &status, WNOHANG) == pid;
  });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
  ASSERT_TRUE(asked) << "the cursor position was never asked for";
  ASSERT_TRUE(ended);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(terminal.Shown("*Break*"));
  EXPECT_TRUE(SameModes(before, after)) << "terminal modes changed: lflag " << std::hex << before.c_lflag
                                        << " -> " << after.c_lflag;
  EXPECT_EQ(dir.ReadFile("HI.DBG"), "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n");
}

TEST(BreakSignal, TheBreakKeyOnATerminalShowsBreakAndThePromptAndEndsWith130) {
  if (!testing_support::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  TempDir dir;
  dir.WriteFile("big.txt", LargeText(40000));
  const std::string command = "env PS1='READY> ' H='" + testing_support::HexscribBinary() +
                              "' HISTFILE=/dev/null bash --norc --noprofile";
  testing_support::TmuxSession session(100, 30, dir.path(), command, "READY>");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("READY>"));
  session.TypeLine("$H big.txt big.dbg; echo rc=$?");
  ASSERT_TRUE(session.WaitUntil([&] { return FileSize(dir.PathOf("BIG.DBG")) > 16 * 1024; }, "BIG.DBG past 16 KiB",
                                kLargeConversionWait));
  session.SendKeys({"C-c"});
  const std::string prompt(kClosingPromptText);
  ASSERT_TRUE(session.WaitForText(prompt));
  const std::string screen = session.Screen();
  EXPECT_NE(screen.find("*Break*\n" + prompt + "\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("rc=130"), std::string::npos) << "ended before a key was pressed";
  EXPECT_TRUE(session.PressUntil({"Space"}, "rc=130"));
  const std::string out_file = dir.ReadFile("BIG.DBG");
  EXPECT_TRUE(out_file.ends_with("\r\n"));
  EXPECT_GT(out_file.size(), 16u * 1024);
}

}  // namespace
