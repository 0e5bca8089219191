// The binary under test on a pseudo-terminal of a chosen size, driven byte by
// byte: everything it writes is read (or, for a while, left unread, so that
// its output queues up in the terminal), the cursor query is answered or
// ignored, keys are typed and signals sent at the moments a test picks, and
// the terminal's settings are read back as `stty -g` shows them.
//
// Between the test and the program stands a small session leader of our own
// that holds the terminal as its controlling terminal, the way a shell does:
// it starts the program in a process group of its own in the foreground (so
// the group is not orphaned and job control works), takes the terminal back
// when the program stops or ends without touching its settings, and, once the
// program has ended, reports the settings it left and the input still waiting
// to be read, as the next reader of the terminal would find it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Whether a pseudo-terminal can be had here.
bool PseudoTerminalAvailable();

// A terminal mode as `stty -g` prints it: the four flag words, then every
// control character, in hex, separated by colons.
std::string SttyText(const struct termios& mode);
// The flags that differ between two modes by their stty names ("-icanon
// +noflsh"), and the control characters that differ; empty when the modes
// are equal for stty.
std::string ModeDifference(const struct termios& from, const struct termios& to);
bool SameMode(const struct termios& a, const struct termios& b);

// The terminal's own mode for a new pseudo-terminal: canonical input with
// echo, output post-processing, signals from the keyboard; as a shell leaves
// it for the program it runs.
struct termios CookedMode();

// Whether the last SGR sequence (ESC [ ... m) of the output resets every
// attribute; true when there is none. A sequence cut short by an ESC counts
// for nothing, as on a terminal.
bool LastSgrResets(std::string_view output);
// The output with its escape sequences (CSI sequences and two-byte escapes
// such as ESC D) and carriage returns taken out: the text as it lands on the
// rows of the screen, rows ended by "\n".
std::string VisibleText(std::string_view output);

struct PtyRun {
  std::vector<std::string> arguments;
  std::string directory;  // the working directory
  int columns = 80;
  int rows = 24;
  // The terminal's settings when the run starts; CookedMode() unless given.
  std::optional<struct termios> mode;
  // Standard input is the terminal, or /dev/null; standard output is always
  // the terminal and standard error a pipe of its own.
  bool input_from_terminal = true;
  // The run starts with SIGINT ignored, as under nohup or in a background job.
  bool interrupt_ignored = false;
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
  // The terminal's descriptors are left non-blocking (O_NONBLOCK), as a
  // careless program before this one may leave them.
  bool non_blocking = false;
  // NAME=value entries for the program's environment, each in place of one
  // of that name the test's environment has.
  std::vector<std::string> environment;
  // Typed (or pasted) on the terminal before the run starts; its echo is
  // read and dropped before the program starts.
  std::string typed_ahead;
  // Sent when the program asks for the cursor position (ESC [ 6 n); empty:
  // the query is never answered.
  std::string cursor_report = "\x1b[1;1R";
};

struct PtyEnd {
  bool ended = false;  // false when the run did not end in time
  int exit_status = -1;  // the exit code, or 128 + the signal that killed it
  bool killed_by_signal = false;
  struct termios mode {};  // the terminal's settings as the run left them
  std::string input_left;  // input still waiting on the terminal after the run
};

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PtySession(const PtyRun& run);
  // A program still running is killed.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return program_ > 0; }
  pid_t pid() const { return program_; }
  // The terminal's settings as the run found them.
  const struct termios& mode_at_start() const { return mode_at_start_; }
  // Everything read from the terminal so far.
  const std::string& output() const { return output_; }
  const std::string& standard_error() const { return error_; }
  // Where the first cursor query stands in the output; nullopt while there
  // was none.
  std::optional<size_t> cursor_query_offset() const { return query_offset_; }

  // Reads until `done` holds for the output, the run has ended, or the time
  // is up; true when `done` held.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until `text` stands in the output from `from` on.
  bool ReadUntilText(std::string_view text, size_t from = 0,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until exactly `bytes` bytes of output have been read, never more.
  bool ReadUntilSize(size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads on until the terminal's mode satisfies `wanted`.
  bool ReadUntilMode(const std::function<bool(const struct termios&)>& wanted,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads nothing for a while: the program's output queues up in the
  // terminal, and once the queue is full its writes wait, as on a terminal
  // that lags behind.
  static void Lag(std::chrono::milliseconds pause);

  // Bytes typed on the terminal's keyboard, as they are ("\x03" is Ctrl+C).
  void Type(std::string_view keys);
  // A signal from outside to the program.
  void Signal(int signal_number);
  // The terminal's settings now.
  struct termios Mode() const;

  // Job control. Reads until the program has stopped; the terminal's mode
  // at that moment, as the shell finds it, or nullopt when it did not stop.
  std::optional<struct termios> WaitForStop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Puts the stopped program in the foreground again and continues it (fg).
  void Continue();

  // Reads until the run has ended and the terminal has no more output.
  PtyEnd Finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  // One round: waits up to `wait` for output or a report from the session
  // leader and takes in what came, at most `limit` bytes of output.
  void Pump(std::chrono::milliseconds wait, size_t limit = static_cast<size_t>(-1));
  void TakeReport();
  void AnswerCursorQuery();
  bool Finished() const { return end_.ended && output_closed_; }

  int master_ = -1;
  int error_pipe_ = -1;
  int report_pipe_ = -1;
  int command_pipe_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  struct termios mode_at_start_ {};
  std::string cursor_report_;
  std::string output_;
  std::string error_;
  size_t query_scan_ = 0;
  std::optional<size_t> query_offset_;
  bool output_closed_ = false;
  std::optional<struct termios> stop_mode_;
  PtyEnd end_;
};

}  // namespace testing_support
