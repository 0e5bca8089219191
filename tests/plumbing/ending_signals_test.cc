// A signal that ends hexscrib-exact or hexscrib-check leaves the directory as
// the run found it, or, once the run has given every file its name, with all
// of them: never a part of them, never a temporary file. The real binaries,
// sent real signals at the moments that matter and at random ones.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_support::NamesIn;
using testing_support::RandomBytes;
using testing_support::TempDir;

// Every signal whose default ends the process and that no fault raises.
std::vector<int> EndingSignals() {
  return {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,  SIGUSR1,      SIGUSR2, SIGVTALRM,
          SIGPROF, SIGXCPU, SIGPOLL, SIGPIPE, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
}

// The binary started in `directory` with every signal at its default and
// none blocked, as a shell starts it, its standard input from `input` (or
// /dev/null) and its output to /dev/null; -1 when it cannot start.
pid_t Spawn(const std::string& directory, const std::string& binary, std::vector<std::string> arguments,
            int input = -1) {
  // SIGQUIT and SIGXCPU would write a core file into the directory.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  arguments.insert(arguments.begin(), binary);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, binary.c_str(), &actions, &attributes, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// While the scripts are being written, with the parts read so far under
// their temporary names: every ending signal takes them back and ends the
// run by itself.
TEST(EndingSignals, EachTakesBackTheFilesBeingWritten) {
  for (const int signal_number : EndingSignals()) {
    const TempDir dir;
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const pid_t child = Spawn(dir.path(), testing_support::HexscribExactBinary(),
                              {"--split", "--name", "BIG.BIN", "-", "big"}, input[0]);
    ASSERT_GT(child, 0);
    close(input[0]);
    // Two parts and a little: the run then waits for more input.
    const std::string bytes = RandomBytes(2 * 65280 + 10, 4);
    ASSERT_EQ(write(input[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(testing_support::PollWhileRunning(child, [&] { return NamesIn(dir.path()).size() >= 2; }))
        << strsignal(signal_number) << ": the two parts' scripts under their temporary names";
    kill(child, signal_number);
    close(input[1]);  // so that a run the signal did not end comes to its end
    const int status = WaitFor(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{}) << strsignal(signal_number);
  }
}

// The files of a split of `parts` parts, BIG.BAT and BIG.D01 on, with the
// input file.
std::vector<std::string> SplitFiles(int parts) {
  std::vector<std::string> names = {"BIG.BAT"};
  for (int part = 1; part <= parts; ++part) names.push_back("BIG.D" + std::string(part < 10 ? "0" : "") +
                                                            std::to_string(part));
  names.push_back("big.bin");
  std::sort(names.begin(), names.end());
  return names;
}

constexpr int kParts = 10;

// A signal sent the moment the first file takes its name, while the others
// are still taking theirs: the files placed are taken back too.
TEST(EndingSignals, WhileTheFilesTakeTheirNamesLeaveAllOrNone) {
  const std::vector<std::string> complete = SplitFiles(kParts);
  const std::vector<std::string> before = {"big.bin"};
  for (const int signal_number : EndingSignals()) {
    const TempDir dir;
    dir.WriteFile("big.bin", RandomBytes((kParts - 1) * 65280 + 100, 5));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CREATE), 0);
    const pid_t child = Spawn(dir.path(), testing_support::HexscribExactBinary(), {"--split", "big.bin", "big"});
    ASSERT_GT(child, 0);
    // The first name placed is the first part's script.
    bool placing = false;
    alignas(inotify_event) char events[4096];
    while (!placing) {
      const ssize_t got = read(watch, events, sizeof events);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        placing = placing || (event->len > 0 && std::string(event->name) == "BIG.D01");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    kill(child, signal_number);
    const int status = WaitFor(child);
    close(watch);
    const std::vector<std::string> after = NamesIn(dir.path());
    EXPECT_TRUE(after == before || after == complete)
        << strsignal(signal_number) << ": " << after.size() << " names, the first " << after.front();
    if (after == before) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number);
    }
  }
}

// Runs of hexscrib-exact --split and of hexscrib-check -o, each sent an
// ending signal at a random moment of its run.
TEST(EndingSignals, AtRandomMomentsLeaveAllOrNone) {
  const TempDir dir;
  const std::string bytes = RandomBytes((kParts - 1) * 65280 + 100, 6);
  dir.WriteFile("big.bin", bytes);
  dir.WriteFile("small.bin", bytes.substr(0, 65280));
  ASSERT_EQ(testing_support::RunHexscribExactIn(dir.path(), {"small.bin", "small.dbg"}).exit_status, 0);
  struct Kind {
    std::string binary;
    std::vector<std::string> arguments;
    std::vector<std::string> before;
    std::vector<std::string> complete;
  };
  const Kind kinds[] = {
      {testing_support::HexscribExactBinary(), {"--split", "big.bin", "big"}, {"big.bin"}, SplitFiles(kParts)},
      {testing_support::HexscribCheckBinary(), {"-o", "back.bin", "small.dbg"}, {"small.dbg"}, {"back.bin", "small.dbg"}},
  };
  std::mt19937 random(28);
  const std::vector<int> signals = EndingSignals();
  for (const Kind& kind : kinds) {
    // How long an undisturbed run takes here, the span the moments are drawn from.
    const TempDir timed;
    for (const std::string& name : kind.before) testing_support::WriteWholeFile(timed.PathOf(name), dir.ReadFile(name));
    const auto start = std::chrono::steady_clock::now();
    const pid_t undisturbed = Spawn(timed.path(), kind.binary, kind.arguments);
    ASSERT_GT(undisturbed, 0);
    ASSERT_EQ(WaitFor(undisturbed), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(NamesIn(timed.path()), kind.complete);
    for (int run = 0; run < 12; ++run) {
      const TempDir work;
      for (const std::string& name : kind.before) testing_support::WriteWholeFile(work.PathOf(name), dir.ReadFile(name));
      const int signal_number = signals[random() % signals.size()];
      const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(span.count() + 1));
      const pid_t child = Spawn(work.path(), kind.binary, kind.arguments);
      ASSERT_GT(child, 0);
      std::this_thread::sleep_for(delay);
      kill(child, signal_number);
      WaitFor(child);
      const std::vector<std::string> after = NamesIn(work.path());
      EXPECT_TRUE(after == kind.before || after == kind.complete)
          << kind.arguments[0] << ", " << strsignal(signal_number) << " after " << delay.count() << " us: "
          << after.size() << " names";
    }
  }
}

}  // namespace
