/*
 * Runs a DOS DEBUG inside an emulator for the tests and carries bytes between it and the program
 * under test. Environment variables name the emulator and the two DEBUGs, and the functions ending
 * in Missing return the reason a test cannot run, or an empty string. EmulatedDebug starts the
 * emulator with a terminal as its standard input and output, and SocatLine supplies a pair of
 * joined terminals. LineRelay passes each chunk through the test's LineFaults on a thread of its
 * own; that thread has to end before AskDebug may read DEBUG's answers itself. The processes and
 * the thread end with the objects that started them.
 */
#include "support/emulated_debug.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

std::string DebugPath(Generation generation) {
  return EnvironmentVariable(generation == Generation::kFree ? "HEXSCRIB_FREE_DEBUG" : "HEXSCRIB_OLD_DEBUG");
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A regular file that may be run (a folder passes access(X_OK) too).
bool IsExecutable(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Raw mode keeps the terminal from echoing, translating carriage returns or holding bytes back
// until a line is complete. A descriptor that is no terminal is left as it is.
void MakeRaw(int fd, speed_t speed) {
  struct termios mode {};
  if (tcgetattr(fd, &mode) != 0) return;
  cfmakeraw(&mode);
  cfsetispeed(&mode, speed);
  cfsetospeed(&mode, speed);
  tcsetattr(fd, TCSANOW, &mode);
}

// A new pseudo-terminal, raw: its master, a descriptor of its slave, and
// the slave's path.
void OpenPseudoTerminal(int& master, int& slave, std::string& path, speed_t speed) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  path = ptsname(master);
  // The slave can be opened only after grantpt and unlockpt. Holding it open also keeps the master
  // from reporting a hang-up whenever no other process has the terminal open.
  slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open " + path);
  MakeRaw(slave, speed);
}

// A terminal or pipe may take only part of the bytes, so this goes on from where the last write
// ended. An error other than EINTR drops the rest without telling the caller.
void WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

// The child after fork: exec, or end at once. The test's other threads may
// hold locks at the fork, so the child only makes async-signal-safe calls:
// everything it needs was made before.
[[noreturn]] void Exec(char* const* argv, char* const* envp, const char* directory, const char* terminal) {
  // The kernel kills the child when the thread that forked it ends, so a crashed test leaves no
  // emulator running. The setting survives execve, so Spawn has to be called from a thread that
  // outlives the child's use.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (terminal != nullptr) {
    const int fd = open(terminal, O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(127);
    struct termios mode {};
    if (tcgetattr(fd, &mode) == 0) {
      cfmakeraw(&mode);
      tcsetattr(fd, TCSANOW, &mode);
    }
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    // If a standard descriptor was closed at the fork, open may have returned that very number,
    // which must then stay open.
    if (fd > STDERR_FILENO) close(fd);
  }
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) dup2(null, STDERR_FILENO);
  if (terminal == nullptr && null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  if (directory != nullptr && chdir(directory) != 0) _exit(127);
  execve(argv[0], argv, envp);
  // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
  // the test process, which exit would run and flush a second time.
  _exit(127);
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& directory, const std::string& terminal) {
  // The pointers lead into the caller's strings, which outlive the fork; the child then has its
  // own copy of that memory. Both arrays need the closing null that execve looks for.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    Exec(argv.data(), envp.data(), directory.empty() ? nullptr : directory.c_str(),
         terminal.empty() ? nullptr : terminal.c_str());
  }
  return pid;
}

// The environment without the emulator's variables, which a test sets anew.
std::vector<std::string> EnvironmentWithoutEmulator() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "EMU2_", 5) != 0) environment.emplace_back(*entry);
  }
  return environment;
}


// stat follows links, so a link whose terminal is not there yet counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string EmulatedDebugMissing() {
  for (const char* name : {"HEXSCRIB_EMU2", "HEXSCRIB_FREE_DEBUG", "HEXSCRIB_OLD_DEBUG"}) {
    const std::string value = EnvironmentVariable(name);
    if (value.empty()) return std::string(name) + " is not set (.ci/run sets it where the DOS emulator is at hand)";
    if (access(value.c_str(), R_OK) != 0) return std::string(name) + "=" + value + " cannot be read";
  }
  if (!IsExecutable(EnvironmentVariable("HEXSCRIB_EMU2"))) return "HEXSCRIB_EMU2 is not executable";
  return {};
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Walks PATH as a shell does, an empty entry meaning the current folder: "/usr/bin::/bin" tries
// /usr/bin, then ".", then /bin. The <= in the loop lets a trailing colon, or an empty PATH, still
// give that empty entry.
std::string FullPathOf(const std::string& program) {
  const std::string path = EnvironmentVariable("PATH");
  size_t begin = 0;
  while (begin <= path.size()) {
    const size_t end = path.find(':', begin);
    const std::string folder = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (IsExecutable(candidate)) return candidate;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return {};
}

std::string NameOf(Generation generation) { return generation == Generation::kFree ? "free" : "old"; }

std::string AllByteValues() {
  std::string bytes;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

std::string Told(const BinaryResult& result) {
  return "exit " + std::to_string(result.exit_status) + ", stderr: " + result.standard_error;
}

// Standard output stays the test's own. The actions run in the order they were added, so a
// relative `errors` path is resolved before the change of directory. Returns -1 when the start
// fails, which StopProcess ignores; otherwise the caller has to stop or reap the process.
pid_t SpawnWithErrorsTo(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::string& directory, const std::string& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

std::string DosMissing() {
  const std::string missing = EmulatedDebugMissing();
  return missing.empty() ? SocatMissing() : missing;
}

DosDrive::DosDrive() : drive_c(dir.PathOf("c")) { mkdir(drive_c.c_str(), 0755); }

// The file lands beside the folder of drive C, not in it, so a plain name does not show up in
// OnDos.
std::string DosDrive::File(const std::string& name, const std::string& bytes) const {
  dir.WriteFile(name, bytes);
  return dir.PathOf(name);
}

std::vector<std::string> DosDrive::OnDos() const { return NamesIn(drive_c); }

std::string DosDrive::ReadOnDos(const std::string& name) const { return ReadWholeFile(drive_c + "/" + name); }

std::string SocatMissing() { return FullPathOf("socat").empty() ? "socat is not installed" : std::string(); }

// The guard matters because kill takes 0 as the whole process group and -1 as every process it may
// signal. Waiting afterwards reaps the child, so no zombie stays behind.
void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// An empty `terminal` leaves the emulator on /dev/null. The folder of drive C is also the child's
// working directory.
EmulatedDebug::EmulatedDebug(Generation generation, const std::string& drive_c, const std::string& terminal) {
  const std::string debug = DebugPath(generation);
  std::vector<std::string> environment = EnvironmentWithoutEmulator();
  environment.push_back("EMU2_DRIVE_C=" + drive_c);
  environment.push_back("EMU2_DEFAULT_DRIVE=C");
  environment.push_back("EMU2_CWD=C:\\");
  environment.push_back("EMU2_PROGNAME=C:\\" + BaseName(debug));
  emulator_ = Spawn({EnvironmentVariable("HEXSCRIB_EMU2"), debug}, environment, drive_c, terminal);
}

EmulatedDebug::~EmulatedDebug() { StopProcess(emulator_); }

SocatLine::SocatLine(const std::string& directory) : directory_(directory) {
  socat_ = Spawn({FullPathOf("socat"), "pty,raw,echo=0,link=" + near(), "pty,raw,echo=0,link=" + far()},
                 EnvironmentWithoutEmulator(), {}, {});
  // socat makes the links once both terminals are open.
  for (int waited = 0; waited < 5000 && !(Exists(near()) && Exists(far())); waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!Exists(near()) || !Exists(far())) throw std::runtime_error("socat made no terminals");
}

SocatLine::~SocatLine() { StopProcess(socat_); }

LineRelay::LineRelay(LineFaults& faults, const std::string& debug_terminal) : faults_(faults) {
  OpenPseudoTerminal(program_master_, program_slave_, program_path_, B1200);
  debug_ = open(debug_terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (debug_ < 0) throw std::runtime_error("cannot open " + debug_terminal);
  MakeRaw(debug_, B9600);
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // The thread starts last because Carry uses all the descriptors opened above. `faults` is kept
  // by reference and must outlive the relay.
  thread_ = std::thread([this] { Carry(); });
}

LineRelay::~LineRelay() {
  // The thread must be gone before the descriptors close, or it could poll a number that has since
  // been given to another file.
  Stop();
  for (const int fd : {program_master_, program_slave_, debug_, stop_[0], stop_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// One byte in the pipe wakes the poll in Carry, which has no timeout. After the join the thread is
// no longer joinable, so a second call, as from the destructor after AskDebug, does nothing.
void LineRelay::Stop() {
  if (!thread_.joinable()) return;
  WriteAllTo(stop_[1], "x");
  thread_.join();
}

void LineRelay::Carry() {
  // What crossed, each chunk on a line of its own, for a test that fails.
  const char* log_path = std::getenv("HEXSCRIB_RELAY_LOG");
  const int log = log_path == nullptr ? -1 : open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  char buffer[4096];
  pollfd ends[3] = {{program_master_, POLLIN, 0}, {debug_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  while (true) {
    if (poll(ends, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the two ends, so bytes still waiting when Stop is called stay unread, and
    // those from DEBUG are left for AskDebug.
    if (ends[2].revents != 0) break;
    for (int side = 0; side < 2; ++side) {
      if ((ends[side].revents & POLLIN) == 0) continue;
      const ssize_t got = read(ends[side].fd, buffer, sizeof buffer);
      if (got <= 0) continue;
      // A chunk is whatever one read returned, so a command or an answer may be split over
      // several. The faults see it before it is written, on this thread, and the log gets the
      // string as they left it.
      std::string chunk(buffer, static_cast<size_t>(got));
      if (side == 0) {
        faults_.ToDebug(chunk);
        WriteAllTo(debug_, chunk);
      } else {
        faults_.FromDebug(chunk);
        WriteAllTo(program_master_, chunk);
      }
      if (log >= 0) WriteAllTo(log, (side == 0 ? "> " : "< ") + chunk + "\n");
    }
  }
  if (log >= 0) close(log);
}

// Ends the relay for good, since two readers would share out DEBUG's answer between them. Returns
// what came within three seconds, even if no prompt did.
std::string LineRelay::AskDebug(const std::string& command) {
  Stop();
  WriteAllTo(debug_, command + "\r");
  std::string answer;
  char buffer[4096];
  pollfd end{debug_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&end, 1, 100) <= 0) continue;
    const ssize_t got = read(debug_, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
    // The prompt is a '-' that starts a line. A '-' alone would not do, as a dump line has one
    // between its eighth and ninth bytes and a read may end there.
    if (answer.size() >= 2 && answer.ends_with('-') && answer[answer.size() - 2] == '\n') break;
  }
  return answer;
}

}  // namespace testing_support
