/*
 * Runs a program on a pseudo-terminal under a forked session leader and lets a test drive it from
 * the master side. The constructor forks the leader, which forks the program in turn, waits on it
 * and sends fixed-size reports through a pipe: started, stopped, ended. Nothing reads in the
 * background: the waiting methods all go through Pump, which takes in output, standard error and
 * reports, so the session's state moves on only while one of them runs. A run counts as finished
 * once the end report has come and the terminal's other side is closed everywhere. The free
 * functions compare terminal modes and take escape sequences apart without needing a session.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/run_binary.h"

extern char** environ;

namespace testing_support {
namespace {

// AnswerCursorQuery also uses the length of this, four bytes, to decide how much of the output's
// tail to search again.
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr size_t kReadChunk = 65536;

// What the session leader tells the test, one whole record per write (a
// record is smaller than PIPE_BUF, so a write is never split).
struct LeaderReport {
  enum Kind : int { kStarted, kStopped, kEnded };
  Kind kind = kStarted;
  pid_t pid = -1;
  int wait_status = 0;
  struct termios mode {};
  // How many bytes of input_left count; input past the 1024 bytes there is room for is not
  // reported.
  int input_left_size = 0;
  char input_left[1024] = {};
};
static_assert(sizeof(LeaderReport) <= PIPE_BUF);

// The one command the test gives the leader: continue the stopped program
// in the foreground.
constexpr char kContinueCommand = 'c';

// Goes on after short writes and interrupted calls, and gives up silently on any other error, so a
// caller cannot tell that bytes were lost. It only calls write(), so the leader can use it after
// fork() too.
void WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
}

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Everything the child processes need, made before fork(): after it, they
// only make system calls.
struct Launch {
  std::string binary;
  std::vector<std::string> arguments;
  // Pointers into binary and arguments, ended by a null pointer; those strings must not be changed
  // or moved once this is filled.
  std::vector<char*> argv;
  std::vector<std::string> environment;
  // Pointers into environment, under the same rule as argv.
  std::vector<char*> envp;
  std::string directory;
  bool input_from_terminal = true;
  bool interrupt_ignored = false;
  long file_size_limit = -1;
  bool non_blocking = false;
  int slave = -1;
  int error_write = -1;
  int report_write = -1;
  int command_read = -1;
};

// The program's side of the fork: its own process group in the foreground,
// every signal at its default (SIGINT ignored when asked), no core files,
// then exec.
[[noreturn]] void ExecProgram(const Launch& launch) {
  // The leader makes the same call for this process. Whichever of the two runs first, the group
  // exists before either side puts it in the foreground.
  setpgid(0, 0);
  // This has to come before the loop below: with SIGTTOU back at its default, a background process
  // that calls tcsetpgrp() would be stopped.
  tcsetpgrp(launch.slave, getpid());  // SIGTTOU is ignored here, as in the leader
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The call fails for SIGKILL and SIGSTOP, which cannot be changed; the result is ignored for
    // that reason.
    sigaction(signal_number, &action, nullptr);
  }
  // An ignored signal stays ignored across execve(), so this must follow the loop that resets
  // everything.
  if (launch.interrupt_ignored) signal(SIGINT, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask is also inherited through fork() and execve(); a signal blocked in the test
  // process would otherwise stay blocked in the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (launch.file_size_limit >= 0) {
    // The soft and the hard limit are both set, so an unprivileged program cannot raise its limit
    // again.
    const rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                       static_cast<rlim_t>(launch.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Comes before execve(), so a relative path to the binary would be looked up from the run's
  // directory. A failure shows as exit status 126, a failed execve() as 127.
  if (chdir(launch.directory.c_str()) != 0) _exit(126);
  if (launch.input_from_terminal) {
    dup2(launch.slave, STDIN_FILENO);
  } else {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // If open() itself returned one of the three standard descriptors, closing it here would take
    // away a descriptor the program needs.
    if (null > STDERR_FILENO) close(null);
  }
  dup2(launch.slave, STDOUT_FILENO);
  dup2(launch.error_write, STDERR_FILENO);
  // O_NONBLOCK belongs to the open file description, not to the descriptor. It therefore also
  // holds for standard input when that is the terminal, and for the leader's copy of the slave.
  if (launch.non_blocking) fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
  // The copies made by dup2() stay open across this call; the originals of the slave and the pipes
  // are marked close-on-exec and vanish.
  execve(launch.binary.c_str(), launch.argv.data(), launch.envp.data());
  _exit(127);
}

// What a shell would read next from the terminal: everything waiting, read
// without waiting for a line end.
int ReadWaitingInput(int terminal, const struct termios& mode, char* buffer, int size) {
  struct termios reading = mode;
  // Without ICANON a half-typed line becomes readable as well, and without ECHO nothing read here
  // is echoed into the output.
  reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With VMIN and VTIME both 0 a read returns at once with what is there; the waiting is left to
  // poll() below.
  reading.c_cc[VMIN] = 0;
  reading.c_cc[VTIME] = 0;
  tcsetattr(terminal, TCSANOW, &reading);
  int got = 0;
  struct pollfd wait {terminal, POLLIN, 0};
  // Keys typed by the test just before the end may still be on their way.
  while (got < size && poll(&wait, 1, 20) > 0) {
    const ssize_t n = read(terminal, buffer + got, static_cast<size_t>(size - got));
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

// Every descriptor above standard error but those named is closed: the
// leader is a copy of the test process and execs nothing, so descriptors of
// other sessions (another terminal's side, another pipe) would otherwise stay
// open in it as long as it runs.
void CloseAllBut(std::array<int, 4> keep) {
  // Sorting lets one upward pass close the gaps. Keeping 5, 7, 9 and 12, it closes 3 to 4, 6, 8,
  // 10 to 11, and then everything from 13 up.
  std::sort(keep.begin(), keep.end());
  unsigned int next = STDERR_FILENO + 1;
  for (const int fd : keep) {
    // Passes over a standard descriptor, which stays open anyway, and a number given twice.
    if (fd < static_cast<int>(next)) continue;
    if (static_cast<unsigned int>(fd) > next) close_range(next, static_cast<unsigned int>(fd) - 1, 0);
    next = static_cast<unsigned int>(fd) + 1;
  }
  close_range(next, ~0U, 0);
}

// The session leader: the terminal is its controlling terminal; it runs the
// program as a shell runs a foreground job, and reports to the test.
[[noreturn]] void LeadSession(const Launch& launch) {
  CloseAllBut({launch.slave, launch.error_write, launch.report_write, launch.command_read});
  // A new session has no controlling terminal yet, which TIOCSCTTY on the next line requires of
  // its caller.
  setsid();
  ioctl(launch.slave, TIOCSCTTY, 0);
  // With SIGTTOU ignored the leader can call tcsetpgrp() from the background. The others keep
  // keyboard signals and terminal reads from stopping or ending it while it holds the foreground.
  for (const int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) {
    signal(signal_number, SIG_IGN);
  }
  const pid_t program = fork();
  if (program < 0) _exit(125);
  if (program == 0) ExecProgram(launch);
  // Otherwise the leader's copy would keep the error pipe open, and the test would see no end of
  // file there when the program closes its side.
  close(launch.error_write);
  setpgid(program, program);
  tcsetpgrp(launch.slave, program);
  LeaderReport report;
  report.kind = LeaderReport::kStarted;
  report.pid = program;
  WriteAll(launch.report_write, &report, sizeof report);
  int status = 0;
  while (true) {
    // WUNTRACED makes the call return for a stopped program too, not just for one that has ended.
    if (waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WIFSTOPPED(status)) break;
    // Stopped: the terminal back to the leader, its settings as they are.
    tcsetpgrp(launch.slave, getpgrp());
    report.kind = LeaderReport::kStopped;
    // Read before the leader changes anything, so the test sees the mode exactly as the program
    // left it when it stopped.
    tcgetattr(launch.slave, &report.mode);
    WriteAll(launch.report_write, &report, sizeof report);
    char command = 0;
    ssize_t got = 0;
    do {
      got = read(launch.command_read, &command, 1);
    } while (got < 0 && errno == EINTR);
    // End of file here means the test closed its end, as the destructor does. The stopped program
    // is then killed, and the next waitpid() collects it.
    if (got != 1 || command != kContinueCommand) kill(program, SIGKILL);
    // The foreground comes before SIGCONT: a program that woke up in the background and touched
    // the terminal could be stopped again at once. SIGCONT goes to the whole group.
    tcsetpgrp(launch.slave, program);
    kill(-program, SIGCONT);
  }
  tcsetpgrp(launch.slave, getpgrp());
  report.kind = LeaderReport::kEnded;
  report.wait_status = status;
  // Must come before ReadWaitingInput, which changes the terminal's settings to do its reading.
  tcgetattr(launch.slave, &report.mode);
  report.input_left_size =
      ReadWaitingInput(launch.slave, report.mode, report.input_left, sizeof report.input_left);
  WriteAll(launch.report_write, &report, sizeof report);
  // Skips the exit handlers and stdio buffers copied from the test process, which would otherwise
  // run or be flushed twice. The exit also closes the leader's slave, which lets the test see the
  // end of the output.
  _exit(0);
}

// One flag bit and its name; the order within a table is the order in which ModeDifference lists
// the changes.
struct FlagName {
  tcflag_t flag;
  const char* name;
};

constexpr FlagName kInputFlags[] = {{IGNBRK, "ignbrk"}, {BRKINT, "brkint"}, {IGNPAR, "ignpar"},
                                    {PARMRK, "parmrk"}, {INPCK, "inpck"},   {ISTRIP, "istrip"},
                                    {INLCR, "inlcr"},   {IGNCR, "igncr"},   {ICRNL, "icrnl"},
                                    {IXON, "ixon"},     {IXANY, "ixany"},   {IXOFF, "ixoff"},
                                    {IMAXBEL, "imaxbel"}, {IUTF8, "iutf8"}};
constexpr FlagName kOutputFlags[] = {{OPOST, "opost"}, {ONLCR, "onlcr"}, {OCRNL, "ocrnl"},
                                     {ONOCR, "onocr"}, {ONLRET, "onlret"}};
constexpr FlagName kLocalFlags[] = {{ISIG, "isig"},     {ICANON, "icanon"}, {ECHO, "echo"},
                                    {ECHOE, "echoe"},   {ECHOK, "echok"},   {ECHONL, "echonl"},
                                    {NOFLSH, "noflsh"}, {TOSTOP, "tostop"}, {ECHOCTL, "echoctl"},
                                    {ECHOPRT, "echoprt"}, {ECHOKE, "echoke"}, {IEXTEN, "iexten"}};

// Appends " +name" or " -name" for each named flag that changed, seen from `from` to `to`. If bits
// outside the table differ, both whole words follow in hex. With an empty table, as for the
// control flags, any change is shown that way.
void DescribeFlags(tcflag_t from, tcflag_t to, const FlagName* names, size_t count,
                   const char* word, std::string& out) {
  tcflag_t named = 0;
  for (size_t i = 0; i < count; ++i) {
    named |= names[i].flag;
    if ((from & names[i].flag) == (to & names[i].flag)) continue;
    out += (to & names[i].flag) != 0 ? " +" : " -";
    out += names[i].name;
  }
  if ((from & ~named) != (to & ~named)) {
    char text[64];
    std::snprintf(text, sizeof text, " %s %lx->%lx", word, static_cast<unsigned long>(from),
                  static_cast<unsigned long>(to));
    out += text;
  }
}

// The final byte of the control sequence that starts with ESC [ at
// `start`, or an ESC that cuts it short (a terminal then drops it and starts
// over), or the end of the output.
size_t EndOfControlSequence(std::string_view output, size_t start) {
  // Starts past ESC and [, so callers must have checked that both are there. For ESC [ 1 ; 3 1 m
  // at 0 it steps over the parameters and returns 6, the position of the m.
  size_t end = start + 2;
  while (end < output.size()) {
    const auto byte = static_cast<unsigned char>(output[end]);
    if ((byte >= 0x40 && byte <= 0x7E) || byte == 0x1B) break;
    ++end;
  }
  return end;
}

}  // namespace

bool PseudoTerminalAvailable() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

std::string SttyText(const struct termios& mode) {
  char text[80];
  std::snprintf(text, sizeof text, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(mode.c_iflag),
                static_cast<unsigned long>(mode.c_oflag), static_cast<unsigned long>(mode.c_cflag),
                static_cast<unsigned long>(mode.c_lflag));
  std::string result = text;
  for (const cc_t ch : mode.c_cc) {
    std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(ch));
    result += text;
  }
  return result;
}

std::string ModeDifference(const struct termios& from, const struct termios& to) {
  std::string out;
  DescribeFlags(from.c_iflag, to.c_iflag, kInputFlags, std::size(kInputFlags), "iflag", out);
  DescribeFlags(from.c_oflag, to.c_oflag, kOutputFlags, std::size(kOutputFlags), "oflag", out);
  DescribeFlags(from.c_cflag, to.c_cflag, nullptr, 0, "cflag", out);
  DescribeFlags(from.c_lflag, to.c_lflag, kLocalFlags, std::size(kLocalFlags), "lflag", out);
  for (size_t i = 0; i < NCCS; ++i) {
    if (from.c_cc[i] == to.c_cc[i]) continue;
    char text[48];
    std::snprintf(text, sizeof text, " cc[%zu] %x->%x", i, static_cast<unsigned>(from.c_cc[i]),
                  static_cast<unsigned>(to.c_cc[i]));
    out += text;
  }
  // Each part was added with a leading space; the first one is dropped here.
  return out.empty() ? out : out.substr(1);
}

// Compares just what SttyText prints: the four flag words and the control characters. The line
// discipline and the separate speed fields take no part.
bool SameMode(const struct termios& a, const struct termios& b) { return SttyText(a) == SttyText(b); }

struct termios CookedMode() {
  // Stays all zero when no pseudo-terminal can be opened.
  struct termios mode {};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &mode);
    close(master);
    close(slave);
  }
  return mode;
}

bool LastSgrResets(std::string_view output) {
  // Counts as a reset, so output without any SGR sequence gives true.
  std::string_view last = "0";
  for (size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] != '\x1b' || output[i + 1] != '[') continue;
    const size_t end = EndOfControlSequence(output, i);
    // A sequence still unfinished at the end of the output has no effect and is not counted.
    if (end == output.size()) break;
    if (output[end] == 'm') last = output.substr(i + 2, end - i - 2);
    // Cut short by an ESC, which starts the next sequence.
    i = output[end] == '\x1b' ? end - 1 : end;
  }
  // True if the parameters are nothing but zeros and semicolons, or empty as in ESC [ m. For "0;1"
  // the 1 is found and the answer is false.
  return last.find_first_not_of("0;") == std::string_view::npos;
}

std::string VisibleText(std::string_view output) {
  std::string text;
  text.reserve(output.size());
  for (size_t i = 0; i < output.size(); ++i) {
    const char ch = output[i];
    if (ch == '\x1b' && i + 1 < output.size()) {
      if (output[i + 1] == '[') {
        const size_t end = EndOfControlSequence(output, i);
        // A sequence cut short by an ESC leaves that ESC to start the next.
        i = end < output.size() && output[end] == '\x1b' ? end - 1 : end;
      } else {
        // Skips the second byte of a two-byte escape; the loop's own step skips on from there.
        ++i;
      }
      continue;
    }
    if (ch != '\r') text.push_back(ch);
  }
  return text;
}

PtySession::PtySession(const PtyRun& run) : cursor_report_(run.cursor_report) {
  const struct termios mode = run.mode.value_or(CookedMode());
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(run.columns);
  size.ws_row = static_cast<unsigned short>(run.rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, &mode, &size) != 0) {
    master_ = -1;
    return;
  }
  // openpty() cannot set this flag itself; without it the program would inherit the descriptors.
  SetCloseOnExec(master_);
  SetCloseOnExec(slave);
  int error_pipe[2];
  int report_pipe[2];
  int command_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0 || pipe2(report_pipe, O_CLOEXEC) != 0 ||
      pipe2(command_pipe, O_CLOEXEC) != 0) {
    close(slave);
    return;
  }
  if (!run.typed_ahead.empty()) {
    WriteAll(master_, run.typed_ahead.data(), run.typed_ahead.size());
    // Its echo, if the mode echoes, is no output of the program.
    struct pollfd wait {master_, POLLIN, 0};
    char echo[4096];
    // Reads until the terminal has been quiet for 50 ms, so the echo does not end up in output_.
    while (poll(&wait, 1, 50) > 0 && read(master_, echo, sizeof echo) > 0) {
    }
  }
  // Taken before fork(), so the program cannot have changed anything yet.
  tcgetattr(slave, &mode_at_start_);
  Launch launch;
  launch.binary = HexscribBinary();
  launch.arguments = run.arguments;
  launch.argv.push_back(launch.binary.data());
  for (std::string& argument : launch.arguments) launch.argv.push_back(argument.data());
  launch.argv.push_back(nullptr);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view inherited = *entry;
    // Compares the entries up to and including the equals sign: a given TERM=dumb replaces an
    // inherited TERM=xterm, as both begin with "TERM=".
    const bool replaced = std::any_of(run.environment.begin(), run.environment.end(), [&](const std::string& given) {
      return given.substr(0, given.find('=') + 1) == inherited.substr(0, inherited.find('=') + 1);
    });
    if (!replaced) launch.environment.emplace_back(inherited);
  }
  launch.environment.insert(launch.environment.end(), run.environment.begin(), run.environment.end());
  // Only now is the vector complete; adding to it later could move the strings and leave these
  // pointers dangling.
  for (std::string& entry : launch.environment) launch.envp.push_back(entry.data());
  launch.envp.push_back(nullptr);
  launch.directory = run.directory;
  launch.input_from_terminal = run.input_from_terminal;
  launch.interrupt_ignored = run.interrupt_ignored;
  launch.file_size_limit = run.file_size_limit;
  launch.non_blocking = run.non_blocking;
  launch.slave = slave;
  launch.error_write = error_pipe[1];
  launch.report_write = report_pipe[1];
  launch.command_read = command_pipe[0];
  leader_ = fork();
  if (leader_ == 0) {
    close(master_);
    LeadSession(launch);
  }
  // The test must not keep the slave open, or reading the master would never report that the other
  // side is closed. The pipe ends below are closed for the same reason.
  close(slave);
  close(error_pipe[1]);
  close(report_pipe[1]);
  close(command_pipe[0]);
  error_pipe_ = error_pipe[0];
  report_pipe_ = report_pipe[0];
  command_pipe_ = command_pipe[1];
  if (leader_ < 0) return;
  // The leader's first report names the program.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (program_ < 0 && report_pipe_ >= 0 && Clock::now() < deadline) {
    // A limit of 0 takes in reports and standard error but leaves the output in the terminal, so a
    // test decides itself when reading starts.
    Pump(std::chrono::milliseconds(50), 0);
  }
}

PtySession::~PtySession() {
  if (leader_ > 0) {
    if (!end_.ended && program_ > 0) kill(program_, SIGKILL);
    // A leader waiting for a command after a stop gets end of file from this and goes on; it would
    // block on that read otherwise.
    if (command_pipe_ >= 0) close(command_pipe_);
    command_pipe_ = -1;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!Finished() && report_pipe_ >= 0 && Clock::now() < deadline) {
      // Output is read and kept here as well, since Finished() also needs the terminal's other
      // side to be closed.
      Pump(std::chrono::milliseconds(50));
    }
    if (!end_.ended) kill(leader_, SIGKILL);
    int status = 0;
    // Collects the leader so that no zombie remains. Finish sets leader_ to -1 when it has done so
    // already, which keeps this from using an old pid.
    while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (const int fd : {master_, error_pipe_, report_pipe_, command_pipe_}) {
    if (fd >= 0) close(fd);
  }
}

// Makes at most one read per descriptor and call, so callers loop and check their own condition
// and deadline in between.
void PtySession::Pump(std::chrono::milliseconds wait, size_t limit) {
  struct pollfd fds[3];
  nfds_t count = 0;
  const bool read_output = !output_closed_ && master_ >= 0 && limit > 0;
  if (read_output) fds[count++] = {master_, POLLIN, 0};
  if (error_pipe_ >= 0) fds[count++] = {error_pipe_, POLLIN, 0};
  if (report_pipe_ >= 0) fds[count++] = {report_pipe_, POLLIN, 0};
  if (count == 0) {
    // With nothing left to poll, sleeping keeps the callers' loops from spinning until their
    // deadline.
    std::this_thread::sleep_for(wait);
    return;
  }
  if (poll(fds, count, static_cast<int>(wait.count())) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == master_) {
      char chunk[kReadChunk];
      const ssize_t got = read(master_, chunk, std::min(limit, sizeof chunk));
      if (got > 0) {
        output_.append(chunk, static_cast<size_t>(got));
        AnswerCursorQuery();
      } else if (got == 0 || errno != EINTR) {
        // EIO: every descriptor of the terminal's other side is closed.
        output_closed_ = true;
      }
    } else if (fds[i].fd == error_pipe_) {
      char chunk[4096];
      const ssize_t got = read(error_pipe_, chunk, sizeof chunk);
      if (got > 0) {
        error_.append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // A closed pipe would make every later poll() return at once, so it is taken out of the
        // set.
        close(error_pipe_);
        error_pipe_ = -1;
      }
    } else {
      TakeReport();
    }
  }
}

void PtySession::TakeReport() {
  LeaderReport report;
  const ssize_t got = read(report_pipe_, &report, sizeof report);
  if (got < 0 && errno == EINTR) return;
  // End of file, normally because the leader has exited; no report can follow.
  if (got != static_cast<ssize_t>(sizeof report)) {
    close(report_pipe_);
    report_pipe_ = -1;
    if (!end_.ended) end_.ended = program_ < 0;  // no program was ever started
    return;
  }
  switch (report.kind) {
    case LeaderReport::kStarted:
      program_ = report.pid;
      break;
    case LeaderReport::kStopped:
      stop_mode_ = report.mode;
      break;
    case LeaderReport::kEnded:
      end_.ended = true;
      end_.killed_by_signal = WIFSIGNALED(report.wait_status);
      // A program killed by signal 9 gives 128 + 9 = 137.
      end_.exit_status = WIFEXITED(report.wait_status) ? WEXITSTATUS(report.wait_status)
                                                       : 128 + WTERMSIG(report.wait_status);
      end_.mode = report.mode;
      // Copied by length, so zero bytes in the input are kept.
      end_.input_left.assign(report.input_left, static_cast<size_t>(report.input_left_size));
      break;
  }
}

void PtySession::AnswerCursorQuery() {
  while (true) {
    const size_t at = output_.find(kCursorQuery, query_scan_);
    if (at == std::string::npos) break;
    // Only the first query's place is kept, though each query found is answered.
    if (!query_offset_) query_offset_ = at;
    query_scan_ = at + kCursorQuery.size();
    if (!cursor_report_.empty()) Type(cursor_report_);
  }
  // A query split between two reads is found on the next.
  query_scan_ = std::max(query_scan_, output_.size() - std::min(output_.size(), kCursorQuery.size() - 1));
}

bool PtySession::ReadUntil(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Checked before any reading, so output taken in earlier can satisfy it at once.
  while (!done(output_)) {
    if (Finished() || Clock::now() >= deadline) return done(output_);
    Pump(std::chrono::milliseconds(20));
  }
  return true;
}

namespace {

// The output without the terminal's echo of a cursor report ("^[[1;1R"):
// a report the session typed after the program had stopped waiting for it
// (the test was busy elsewhere) is echoed into whatever the program shows.
std::string WithoutEchoedCursorReports(std::string_view output) {
  std::string kept;
  for (size_t at = 0; at < output.size();) {
    if (output.substr(at, 3) == "^[[") {
      size_t end = at + 3;
      while (end < output.size() && ((output[end] >= '0' && output[end] <= '9') || output[end] == ';')) ++end;
      // Dropped only when at least one digit or semicolon and then an R follow: "ab^[[1;1Rcd"
      // becomes "abcd". Anything else is kept byte by byte.
      if (end < output.size() && output[end] == 'R' && end > at + 3) {
        at = end + 1;
        continue;
      }
    }
    kept.push_back(output[at++]);
  }
  return kept;
}

}  // namespace

bool PtySession::ReadUntilText(std::string_view text, size_t from, std::chrono::milliseconds timeout) {
  return ReadUntil(
      [&](const std::string& output) {
        // Checked first because substr() throws when `from` lies past the end.
        return output.size() >= from &&
               WithoutEchoedCursorReports(std::string_view(output).substr(from)).find(text) != std::string::npos;
      },
      timeout);
}

bool PtySession::ReadUntilSize(size_t bytes, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (output_.size() < bytes) {
    if (Finished() || Clock::now() >= deadline) return false;
    // The limit is what is still missing: with 60 of 100 bytes read, at most 40 more are taken.
    Pump(std::chrono::milliseconds(20), bytes - output_.size());
  }
  // False when more than `bytes` had already been read before the call.
  return output_.size() == bytes;
}

bool PtySession::ReadUntilMode(const std::function<bool(const struct termios&)>& wanted,
                               std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!wanted(Mode())) {
    if (Finished() || Clock::now() >= deadline) return false;
    // Output is read along the way, so a program blocked on a full terminal can go on and reach
    // the wanted mode.
    Pump(std::chrono::milliseconds(5));
  }
  return true;
}

void PtySession::Lag(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

void PtySession::Type(std::string_view keys) {
  if (master_ >= 0) WriteAll(master_, keys.data(), keys.size());
}

void PtySession::Signal(int signal_number) {
  // Goes to the program alone, not its group, and not after the end report, when the pid may
  // belong to another process.
  if (program_ > 0 && !end_.ended) kill(program_, signal_number);
}

struct termios PtySession::Mode() const {
  // On Linux the master answers for the terminal's side the program has.
  struct termios mode {};
  if (master_ >= 0) tcgetattr(master_, &mode);
  return mode;
}

std::optional<struct termios> PtySession::WaitForStop(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!stop_mode_ && !Finished() && Clock::now() < deadline) Pump(std::chrono::milliseconds(20));
  std::optional<struct termios> mode = stop_mode_;
  // Each stop is handed out once; a stop reported before the call counts, and the next call waits
  // for a new one.
  stop_mode_.reset();
  return mode;
}

void PtySession::Continue() {
  // The leader reads commands only after a stop. A byte sent while the program runs stays in the
  // pipe and continues it as soon as it next stops.
  if (command_pipe_ >= 0) WriteAll(command_pipe_, &kContinueCommand, 1);
}

PtyEnd PtySession::Finish(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!Finished() && Clock::now() < deadline) {
    // With both closed nothing more can arrive, so waiting for the deadline would be pointless.
    if (report_pipe_ < 0 && output_closed_) break;
    Pump(std::chrono::milliseconds(50));
  }
  // The end report is the last thing the leader sends before it exits, so this wait is short.
  // Without that report the leader is left for the destructor.
  if (end_.ended && leader_ > 0) {
    int status = 0;
    while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
    leader_ = -1;
  }
  return end_;
}

}  // namespace testing_support
