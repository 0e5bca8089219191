/*
 * Runs tmux and the program under test as child processes. Each TmuxSession operation builds an
 * argument list that goes through Tmux to RunTool, which spawns a short-lived tmux client,
 * collects its output and waits for it; the shared socket name leads these clients to the same
 * server. Waiting for text or files is done by polling through PollUntil. The two spawn functions
 * bypass tmux and return a running child, which the caller reaps with WaitForChild.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
    // rfind with position 0 can match only at the start, so this is a prefix test.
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
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The actions run in order in the child: the pipe's own descriptors may close only after its
  // write end was copied to standard output.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ToolEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read loop, or the read would never see
  // the end of the output.
  close(out_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    return -1;
  }
  char chunk[65536];
  while (true) {
    const ssize_t got = read(out_pipe[0], chunk, sizeof chunk);
    if (got > 0) {
      // The pipe is drained even when nobody wants the text, so that the tool cannot block on a
      // full pipe or fail writing to a closed one.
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NewSocketName() {
  // The process id keeps test processes running side by side apart, the counter the sessions
  // within one process.
  static std::atomic<int> sessions{0};
  return "hexscrib-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
}

}  // namespace

bool TmuxAvailable() { return RunTool({"tmux", "-V"}, nullptr) == 0; }

TmuxSession::TmuxSession(int width, int height, const std::string& directory,
                         const std::string& command)
    : socket_name_(NewSocketName()) {
  // Options go in before the session so that its pane gets them.
  started_ = Tmux({"set-option", "-g", "history-limit", "50000", ";",
                   "set-option", "-g", "escape-time", "0", ";",
                   "new-session", "-d", "-s", kSessionTarget, "-x", std::to_string(width), "-y",
                   std::to_string(height), "-c", directory, command}) == 0;
  if (started_) {
    // The path is asked for while the server is up, since the destructor needs it after the server
    // is gone.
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
  // Every call names the same socket, and with it this session's server. An empty configuration
  // file keeps user settings out, and -u makes tmux use UTF-8.
  std::vector<std::string> full = {"tmux", "-u", "-f", "/dev/null", "-L", socket_name_};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return RunTool(full, output);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", kSessionTarget};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

// With -l the text is not looked up as key names: "Enter" types five letters.
void TmuxSession::Type(const std::string& text) { Tmux({"send-keys", "-t", kSessionTarget, "-l", text}); }

void TmuxSession::TypeLine(const std::string& text) {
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

std::string TmuxSession::ScreenWithAttributes() { return Capture({"-e"}); }

// A start of "-" means the beginning of the scrollback.
std::string TmuxSession::History() { return Capture({"-S", "-"}); }

CursorPosition TmuxSession::Cursor() {
  std::string output;
  Tmux({"display-message", "-p", "-t", kSessionTarget, "#{cursor_x} #{cursor_y}"}, &output);
  CursorPosition position;
  const size_t blank = output.find(' ');
  // Without a blank there was no usable answer, and both fields stay -1. For "12 5", atoi stops at
  // the blank and gives column 12, then row 5.
  if (blank == std::string::npos) return position;
  position.column = std::atoi(output.c_str());
  position.row = std::atoi(output.c_str() + blank + 1);
  return position;
}

bool TmuxSession::WaitForText(const std::string& text, int max_polls) {
  // The scrollback is searched too, so text left from an earlier command matches at once.
  return PollUntil([&] { return History().find(text) != std::string::npos; }, max_polls);
}

bool TmuxSession::PressUntil(const std::vector<std::string>& keys, const std::string& text,
                             int max_presses) {
  for (int press = 0; press < max_presses; ++press) {
    SendKeys(keys);
    // Eight polls of 25 ms leave the program about 200 ms to react before the keys are sent again.
    if (WaitForText(text, 8)) return true;
  }
  return false;
}

bool PollUntil(const std::function<bool()>& done, int max_polls) {
  for (int poll = 0; poll < max_polls; ++poll) {
    if (done()) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  // One more check after the last sleep catches a condition that came true during it; with
  // max_polls 0 the condition is still tested once.
  return done();
}

bool WaitForFile(const std::string& path, int max_polls) {
  return PollUntil(
      [&] {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
      },
      max_polls);
}

pid_t SpawnHexscrib(const std::string& directory, const std::vector<std::string>& arguments,
                    const std::string& output_path) {
  // Opened here, before the child changes directory, so a relative output path counts from the
  // caller's directory. O_CLOEXEC keeps this descriptor out of the child, which gets only the
  // copies made by dup2.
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
  // Standard output already points at output_fd here, so both streams share one file offset and do
  // not overwrite each other.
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
  // The mask and the default signals set above take effect only with their flags given here.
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

int WaitForChild(pid_t pid, bool* killed_by_signal) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated; any other error returns -1 and leaves killed_by_signal
    // untouched.
    if (errno != EINTR) return -1;
  }
  if (killed_by_signal != nullptr) *killed_by_signal = WIFSIGNALED(status);
  // A child killed by SIGINT, signal 2, gives 130. An ordinary exit with status 130 gives the same
  // number, and killed_by_signal tells the two apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support
