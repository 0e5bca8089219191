// A real terminal for tests: a private tmux server (its own socket, no user
// configuration) holding one session of a given size that runs a command in a
// given directory. Keys go in with send-keys; what the terminal shows comes
// back with capture-pane. The server is killed when the session goes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// How long a wait lasts when its caller names no time: enough for a small
// run of a binary under AddressSanitizer on a loaded machine, and short
// enough that a test whose wait is never met fails within seconds. Waits for
// what takes longer name their own time.
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

// Whether `tmux -V` runs; tests that need a terminal skip without it.
bool TmuxAvailable();

struct CursorPosition {
  int column = -1;
  int row = -1;
};

// The pane keeps its rows after its program has ended (remain-on-exit), and
// every wait on the session gives up as soon as what it waits for can no
// longer show: the pane's program has ended, or the server is gone, or, where
// the pane runs a shell whose prompt the session was given, the shell has
// prompted again since the last line typed with TypeLine (that command has
// ended, and what it did not show it will not show).
class TmuxSession {
 public:
  // `shell_prompt`, when the command is a shell: its prompt as it shows on a
  // row, trailing blanks removed ("READY>").
  TmuxSession(int width, int height, const std::string& directory, const std::string& command,
              const std::string& shell_prompt = "");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether the server and its session came up.
  bool started() const { return started_; }

  // Key names as tmux knows them: "Enter", "C-c", "x".
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is, byte for byte.
  void Type(const std::string& text);
  // Text typed, then Enter. In a session with a shell prompt, typed once the
  // shell waits at an empty prompt (for at most kWaitLimit), as a person
  // would; the prompts shown by then are what the waits that follow count
  // from.
  void TypeLine(const std::string& text);

  // The visible rows, each ended by "\n", trailing blanks removed.
  std::string Screen();
  // The same with the cells' attributes as escape sequences (capture-pane -e).
  std::string ScreenWithAttributes();
  // The scrollback and the visible rows.
  std::string History();
  CursorPosition Cursor();

  // Polls the scrollback and the visible rows until `text` shows, for at most
  // `limit`. A failure says why it gave up and shows the last rows.
  testing::AssertionResult WaitForText(const std::string& text, std::chrono::milliseconds limit = kWaitLimit);
  // The same for a condition outside the terminal (a file the program
  // writes, say); `what` names it in the failure.
  testing::AssertionResult WaitUntil(const std::function<bool()>& done, const std::string& what,
                                     std::chrono::milliseconds limit = kWaitLimit);
  // Sends the keys again and again, a few times a second, until `text`
  // shows, for at most `limit`; for a program that may drop keys typed
  // before it is ready for them.
  testing::AssertionResult PressUntil(const std::vector<std::string>& keys, const std::string& text,
                                      std::chrono::milliseconds limit = kWaitLimit);

 private:
  using Clock = std::chrono::steady_clock;
  // One look at the pane: whether the server answered, how the pane's
  // program ended (empty while it runs), the scrollback and visible rows.
  struct Look {
    bool answered = false;
    std::string ended;
    std::string history;
  };
  enum class Outcome { kDone, kNever, kTimeUp };

  Look LookAtPane();
  // Why what is waited for can no longer show, judged on one look; empty
  // when it still can.
  std::string WhyNever(const Look& look) const;
  // Polls until `done` holds for a look at the pane (the look is taken
  // first, so that an ending it shows came before what `done` sees), until
  // `deadline`, or until it never can; `why` gets the reason of kNever, and
  // `last` the last look.
  Outcome Poll(const std::function<bool(const std::string& history)>& done, Clock::time_point deadline,
               std::string* why, Look* last);
  testing::AssertionResult Report(Outcome outcome, const std::string& what, std::chrono::milliseconds limit,
                                  const std::string& why, const Look& last) const;
  std::string Capture(const std::vector<std::string>& options);
  int Tmux(const std::vector<std::string>& arguments, std::string* output = nullptr);

  std::string socket_name_;
  std::string socket_path_;
  std::string shell_prompt_;
  // How many prompts the shell had shown when the last line was typed; -1
  // before the first, or when the shell was never seen waiting.
  long prompts_at_last_line_ = -1;
  bool started_ = false;
};

// Polls until `done` holds, 25 ms apart, for at most `limit`.
testing::AssertionResult PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);
// The same, for what a child process of this one must bring about: gives up
// as soon as the child has exited, with its status in the failure. The child
// is not reaped (waitid with WNOWAIT), so the caller still waits for it. For
// a process that is not a child of this one (a PtySession's program), the
// wait gives up once the process is gone, its status unknown here.
testing::AssertionResult PollWhileRunning(pid_t child, const std::function<bool()>& done,
                                          std::chrono::milliseconds limit = kWaitLimit);
// Polls until a file exists.
testing::AssertionResult WaitForFile(const std::string& path, std::chrono::milliseconds limit = kWaitLimit);
// Polls until a file exists that `child` is to make, while it runs.
testing::AssertionResult WaitForFile(const std::string& path, pid_t child,
                                     std::chrono::milliseconds limit = kWaitLimit);

// A run of the binary under test that the caller can signal while it runs:
// standard input from /dev/null, standard output and standard error into a
// file, a session of its own (no controlling terminal). Returns the pid, or
// -1 when it could not be started.
pid_t SpawnHexscrib(const std::string& directory, const std::vector<std::string>& arguments,
                    const std::string& output_path);
// The same with the standard output (and error) on a descriptor of the
// caller's: a pipe, say, whose reader the test controls.
pid_t SpawnHexscribWithOutput(const std::string& directory, const std::vector<std::string>& arguments,
                              int output_fd);
// Waits for the child: its exit status, or 128 + the signal that killed it.
int WaitForChild(pid_t pid, bool* killed_by_signal = nullptr);

}  // namespace testing_support
