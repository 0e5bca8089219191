/*
 * Drives programs in a real terminal through tmux and waits for what they show, and also starts
 * hexscrib without a terminal for tests that signal or watch the process. Each TmuxSession talks
 * to a server of its own, and its commands go through Tmux to RunTool, one short tmux process at a
 * time. The waiting methods share Poll, which looks at the pane again and again until the
 * condition holds, the time is up or WhyNever finds a reason to stop early; Report turns the
 * outcome into a test result with the last rows shown.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "support/run_binary.h"

extern char** environ;

namespace testing_support {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);
constexpr const char* kSessionTarget = "hexscrib";

// The environment without the variables that would tie tmux to a server the
// developer may be running in.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The names are matched with their equals sign, so a variable such as TMUX_TMPDIR still gets
    // through.
    if (variable.rfind("TMUX=", 0) == 0 || variable.rfind("TMUX_PANE=", 0) == 0) continue;
    environment.push_back(variable);
  }
  return environment;
}

// Runs a program found on PATH; its standard output is collected when
// `output` is given, its standard error is dropped. Returns the exit status,
// or -1 when it could not be run.
int RunTool(const std::vector<std::string>& arguments, std::string* output) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The actions run in the order they are added: the write end must become the standard output
  // before both pipe ends are closed.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ToolEnvironment();
  std::vector<char*> envp;
  // The pointers lead into environment and arguments, so neither may change or go away before the
  // spawn.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process kept the write end open, the read loop would not see the end of the output.
  close(out_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    return -1;
  }
  char chunk[65536];
  while (true) {
    // The pipe is drained to its end before the wait, even when the caller wants no output; a tool
    // with much to say would otherwise block on a full pipe and not exit.
    const ssize_t got = read(out_pipe[0], chunk, sizeof chunk);
    if (got > 0) {
      if (output != nullptr) output->append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool killed by a signal gives -1, like one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process id keeps test programs running side by side apart, the counter the sessions within
// one. In process 4242 the first names are hexscrib-test-4242-0 and hexscrib-test-4242-1.
std::string NewSocketName() {
  static std::atomic<int> sessions{0};
  return "hexscrib-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
}

// How often a key is pressed again by PressUntil.
constexpr auto kPressInterval = std::chrono::milliseconds(200);
// The rows of the terminal a failed wait shows.
constexpr size_t kRowsShown = 15;

// Counts occurrences that do not overlap. The part must not be empty: the search moves on by its
// size, and a step of zero would find the same place for ever.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Whether nothing but blanks and line ends follows the last `prompt`: the
// shell waits for a line.
bool AtEmptyPrompt(const std::string& history, const std::string& prompt) {
  // With the prompt "$", a history ending in "$" and blank rows is at an empty prompt, while one
  // ending in "$ ls" is not.
  const size_t at = history.rfind(prompt);
  return at != std::string::npos &&
         history.find_first_not_of(" \n", at + prompt.size()) == std::string::npos;
}

// The last rows with something on them, for a failure.
std::string LastRows(const std::string& history) {
  const size_t last = history.find_last_not_of(" \n");
  if (last == std::string::npos) return "(nothing shown)\n";
  size_t start = last;
  for (size_t rows = 0; rows < kRowsShown && start != std::string::npos; ++rows) {
    // Each round steps back over one line end. For "a", "b" and "c" on three rows, the first two
    // rounds find the line ends before "c" and "b", the third finds none, and the text is taken
    // from its start. The test for 0 keeps start - 1 from wrapping round to the largest value,
    // which would search from the end again.
    start = start == 0 ? std::string::npos : history.rfind('\n', start - 1);
  }
  start = start == std::string::npos ? 0 : start + 1;
  return history.substr(start, last + 1 - start) + "\n";
}

bool FileExists(const std::string& path) {
  // stat follows links, so a link counts as a file only once its target exists.
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string Quoted(const std::string& text) { return testing::PrintToString(text); }

// How a child of this process ended, without reaping it; nullopt while it
// runs. For a process that is no child of this one, whether it is gone.
std::optional<std::string> HowItEnded(pid_t child) {
  siginfo_t info {};
  // WNOWAIT leaves the child to be reaped later, so WaitForChild can still fetch its status. With
  // WNOHANG, a child that is still running gives success with si_pid left at 0, which is why info
  // starts zeroed.
  if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    if (info.si_pid == 0) return std::nullopt;
    if (info.si_code == CLD_EXITED) return "exited with status " + std::to_string(info.si_status);
    return "was killed by signal " + std::to_string(info.si_status) + " (" + strsignal(info.si_status) + ")" +
           (info.si_code == CLD_DUMPED ? ", core dumped" : "");
  }
  // Signal 0 sends nothing and only tests whether the process exists. Errors other than ESRCH,
  // such as a lack of permission, count as still running.
  if (errno == ECHILD && kill(child, 0) != 0 && errno == ESRCH) {
    return std::string("has ended, its status unknown here");
  }
  return std::nullopt;
}

}  // namespace

bool TmuxAvailable() { return RunTool({"tmux", "-V"}, nullptr) == 0; }

TmuxSession::TmuxSession(int width, int height, const std::string& directory, const std::string& command,
                         const std::string& shell_prompt)
    : socket_name_(NewSocketName()), shell_prompt_(shell_prompt) {
  // Options go in before the session so that its pane gets them. The pane
  // stays when its program ends, so that its end and last rows can be seen.
  started_ = Tmux({"set-option", "-g", "history-limit", "50000", ";",
                   "set-option", "-g", "escape-time", "0", ";",
                   "set-option", "-g", "remain-on-exit", "on", ";",
                   "new-session", "-d", "-s", kSessionTarget, "-x", std::to_string(width), "-y",
                   std::to_string(height), "-c", directory, command}) == 0;
  if (started_) {
    // The path is asked for now because the destructor needs it after the server has been killed,
    // when there is nobody left to ask.
    Tmux({"display-message", "-p", "#{socket_path}"}, &socket_path_);
    while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
  }
}

// The server leaves its socket behind; it goes too.
TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

int TmuxSession::Tmux(const std::vector<std::string>& arguments, std::string* output) {
  // The empty configuration file keeps a developer's own tmux settings out, -L picks this
  // session's server, and -u has tmux treat the terminal as UTF-8.
  std::vector<std::string> full = {"tmux", "-u", "-f", "/dev/null", "-L", socket_name_};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return RunTool(full, output);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", kSessionTarget};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

// With -l the text is sent as it stands; without it, a text such as "Enter" would be taken for the
// key of that name.
void TmuxSession::Type(const std::string& text) { Tmux({"send-keys", "-t", kSessionTarget, "-l", text}); }

void TmuxSession::TypeLine(const std::string& text) {
  if (!shell_prompt_.empty()) {
    // Counted only at an empty prompt: a prompt still to come for the line
    // before would otherwise count as the end of this one.
    prompts_at_last_line_ = -1;
    // While the member is -1, WhyNever leaves its prompt check out, so an older count cannot cut
    // this wait short. If no empty prompt comes in time, the count stays -1, the check stays off
    // for this line too, and the text is typed all the same.
    long prompts = -1;
    Poll(
        [&](const std::string& history) {
          if (!AtEmptyPrompt(history, shell_prompt_)) return false;
          // With three prompts in the history the count is 3; the fourth, printed when the command
          // has ended, tells WhyNever that the line is over.
          prompts = static_cast<long>(Occurrences(history, shell_prompt_));
          return true;
        },
        Clock::now() + kWaitLimit, nullptr, nullptr);
    prompts_at_last_line_ = prompts;
  }
  Type(text);
  SendKeys({"Enter"});
}

std::string TmuxSession::Capture(const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t", kSessionTarget};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::string output;
  Tmux(arguments, &output);
  return output;
}

std::string TmuxSession::Screen() { return Capture({}); }

// With -e the capture keeps the escape sequences for colours and attributes.
std::string TmuxSession::ScreenWithAttributes() { return Capture({"-e"}); }

// A start of "-" means the beginning of the history, so rows that have scrolled off the screen are
// included.
std::string TmuxSession::History() { return Capture({"-S", "-"}); }

CursorPosition TmuxSession::Cursor() {
  std::string output;
  Tmux({"display-message", "-p", "-t", kSessionTarget, "#{cursor_x} #{cursor_y}"}, &output);
  CursorPosition position;
  // An answer of "12 5" gives column 12 and row 5. Without a blank there was no usable answer, and
  // the default position is returned.
  const size_t blank = output.find(' ');
  if (blank == std::string::npos) return position;
  position.column = std::atoi(output.c_str());
  position.row = std::atoi(output.c_str() + blank + 1);
  return position;
}

TmuxSession::Look TmuxSession::LookAtPane() {
  // One tmux run for both: how the pane stands first, so that an ending it
  // reports precedes the rows captured (a pane counts as dead only once its
  // last output has been read).
  std::string output;
  Look look;
  look.answered = Tmux({"display-message", "-p", "-t", kSessionTarget,
                        "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}", ";",
                        "capture-pane", "-p", "-S", "-", "-t", kSessionTarget},
                       &output) == 0;
  // The first line of the output is the pane's state, and the rest is the captured text.
  const size_t line_end = output.find('\n');
  if (!look.answered || line_end == std::string::npos) return Look{};
  const std::string state = output.substr(0, line_end);
  look.history = output.substr(line_end + 1);
  // The three fields are separated by single blanks and the last two may be empty. "1 0 " is a
  // program that exited with status 0; in "1  9" the status is empty and the signal is 9.
  if (state.rfind("1 ", 0) == 0) {
    const std::string status = state.substr(2, state.find(' ', 2) - 2);
    const std::string signal_number = state.substr(state.find(' ', 2) + 1);
    look.ended = !status.empty() ? "exited with status " + status : "was killed by signal " + signal_number;
  }
  return look;
}

// Says why waiting longer is pointless; an empty text means that what is awaited may still come.
std::string TmuxSession::WhyNever(const Look& look) const {
  if (!look.answered) return "the tmux server is gone";
  if (!look.ended.empty()) return "the pane's program " + look.ended;
  if (prompts_at_last_line_ >= 0 &&
      static_cast<long>(Occurrences(look.history, shell_prompt_)) > prompts_at_last_line_) {
    return "the shell has prompted again: the line typed last has ended";
  }
  return {};
}

TmuxSession::Outcome TmuxSession::Poll(const std::function<bool(const std::string&)>& done,
                                       Clock::time_point deadline, std::string* why, Look* last) {
  while (true) {
    Look look = LookAtPane();
    // The condition is tested before any reason to give up, so a program that shows the wanted
    // text and then ends counts as success. The clock is read after the test, so a deadline
    // already past still allows one look.
    const bool held = done(look.history);
    const std::string never = held ? std::string() : WhyNever(look);
    const bool time_up = Clock::now() >= deadline;
    if (last != nullptr) *last = std::move(look);
    if (held) return Outcome::kDone;
    if (!never.empty()) {
      if (why != nullptr) *why = never;
      return Outcome::kNever;
    }
    if (time_up) return Outcome::kTimeUp;
    std::this_thread::sleep_for(kPollInterval);
  }
}

testing::AssertionResult TmuxSession::Report(Outcome outcome, const std::string& what,
                                             std::chrono::milliseconds limit, const std::string& why,
                                             const Look& last) const {
  if (outcome == Outcome::kDone) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  if (outcome == Outcome::kNever) {
    failure << what << " never came: " << why;
  } else {
    failure << what << " did not come within " << limit.count() << " ms";
  }
  return failure << "; the terminal's last rows:\n" << LastRows(last.history);
}

testing::AssertionResult TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds limit) {
  std::string why;
  Look last;
  const Outcome outcome =
      Poll([&](const std::string& history) { return history.find(text) != std::string::npos; },
           Clock::now() + limit, &why, &last);
  return Report(outcome, Quoted(text), limit, why, last);
}

testing::AssertionResult TmuxSession::WaitUntil(const std::function<bool()>& done, const std::string& what,
                                                std::chrono::milliseconds limit) {
  std::string why;
  Look last;
  // The condition does not use the pane's text, yet the wait still stops early when the pane's
  // program ends.
  const Outcome outcome = Poll([&](const std::string&) { return done(); }, Clock::now() + limit, &why, &last);
  return Report(outcome, what, limit, why, last);
}

testing::AssertionResult TmuxSession::PressUntil(const std::vector<std::string>& keys, const std::string& text,
                                                 std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::string why;
  Look last;
  Outcome outcome = Outcome::kTimeUp;
  // The keys go out at least once and again after each interval without the text, so they must be
  // keys that bear repeating. A limit of 1000 ms allows about five presses. An outcome of kNever
  // ends the loop at once.
  do {
    SendKeys(keys);
    outcome = Poll([&](const std::string& history) { return history.find(text) != std::string::npos; },
                   std::min(deadline, Clock::now() + kPressInterval), &why, &last);
  } while (outcome == Outcome::kTimeUp && Clock::now() < deadline);
  return Report(outcome, Quoted(text), limit, why, last);
}

// The condition is tested before the deadline, so even a limit of zero tests it once.
testing::AssertionResult PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (done()) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) {
      return testing::AssertionFailure() << "the condition did not hold within " << limit.count() << " ms";
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The child is not reaped here, whatever the result; the caller still has to wait for it.
testing::AssertionResult PollWhileRunning(pid_t child, const std::function<bool()>& done,
                                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The end is looked at first: whatever the child did before it is then
    // in what `done` sees.
    const std::optional<std::string> ended = HowItEnded(child);
    if (done()) return testing::AssertionSuccess();
    if (ended) {
      return testing::AssertionFailure() << "process " << child << " " << *ended
                                         << " before the condition held";
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return testing::AssertionFailure() << "the condition did not hold within " << limit.count()
                                         << " ms, process " << child << " still running";
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

testing::AssertionResult WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
  return PollUntil([&] { return FileExists(path); }, limit) << ": no file " << path;
}

testing::AssertionResult WaitForFile(const std::string& path, pid_t child, std::chrono::milliseconds limit) {
  return PollWhileRunning(child, [&] { return FileExists(path); }, limit) << ": no file " << path;
}

pid_t SpawnHexscrib(const std::string& directory, const std::vector<std::string>& arguments,
                    const std::string& output_path) {
  // Opened in this process, so a relative path is taken from the test's directory and not the
  // child's. O_CLOEXEC closes this descriptor at the exec, while the duplicates made for the
  // child's standard streams stay open.
  const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) return -1;
  const pid_t child = SpawnHexscribWithOutput(directory, arguments, output);
  close(output);
  return child;
}

pid_t SpawnHexscribWithOutput(const std::string& directory, const std::vector<std::string>& arguments,
                              int output_fd) {
  const std::string binary = HexscribBinary();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  // Standard error is copied from the new standard output, so this action must follow the one
  // before. Both share one file position, and neither overwrites the other's text.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The break key's signal with its default action and unblocked, whatever
  // the test runner has done with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The mask and the default signals take effect only through their flags. The new session leaves
  // the child without a controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, binary.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// Reaps the child, so it can be called once for each. The flag tells a death by SIGINT, which
// gives 128 + 2 = 130, from a program that exits with 130 itself; when the wait fails, the result
// is -1 and the flag is left as it was.
int WaitForChild(pid_t pid, bool* killed_by_signal) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (killed_by_signal != nullptr) *killed_by_signal = WIFSIGNALED(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support
