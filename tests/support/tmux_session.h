// A real terminal for tests: a private tmux server (its own socket, no user
// configuration) holding one session of a given size that runs a command in a
// given directory. Keys go in with send-keys; what the terminal shows comes
// back with capture-pane. The server is killed when the session goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Whether `tmux -V` runs; tests that need a terminal skip without it.
bool TmuxAvailable();

struct CursorPosition {
  int column = -1;
  int row = -1;
};

class TmuxSession {
 public:
  TmuxSession(int width, int height, const std::string& directory, const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether the server and its session came up.
  bool started() const { return started_; }

  // Key names as tmux knows them: "Enter", "C-c", "x".
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is, byte for byte.
  void Type(const std::string& text);
  // Text typed, then Enter.
  void TypeLine(const std::string& text);

  // The visible rows, each ended by "\n", trailing blanks removed.
  std::string Screen();
  // The same with the cells' attributes as escape sequences (capture-pane -e).
  std::string ScreenWithAttributes();
  // The scrollback and the visible rows.
  std::string History();
  CursorPosition Cursor();

  // Polls the scrollback and the visible rows until `text` shows, at most
  // `max_polls` times; false when it never did.
  bool WaitForText(const std::string& text, int max_polls = 400);
  // Sends the keys again and again, until `text` shows (true) or after
  // `max_presses` times (false); for a program that may drop keys typed
  // before it is ready for them.
  bool PressUntil(const std::vector<std::string>& keys, const std::string& text, int max_presses = 40);

 private:
  std::string Capture(const std::vector<std::string>& options);
  int Tmux(const std::vector<std::string>& arguments, std::string* output = nullptr);

  std::string socket_name_;
  std::string socket_path_;
  bool started_ = false;
};

// Polls until `done` holds, at most `max_polls` times, 25 ms apart.
bool PollUntil(const std::function<bool()>& done, int max_polls = 400);
// Polls until a file exists.
bool WaitForFile(const std::string& path, int max_polls = 400);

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
