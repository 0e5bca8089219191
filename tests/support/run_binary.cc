/*
 * Runs a program as a child process and returns what it wrote and how it ended. RunHexscrib does
 * the work: it opens three pipes, chooses the binary and forks; the child sets its directory,
 * limits, user and descriptors before the exec, while the parent feeds the input and drains both
 * outputs in one poll loop, then reaps the child. The shorter functions fill a BinaryRun and pass
 * it on. When the child cannot get as far as the program, it leaves with 126 or 127, which reach
 * the caller as an ordinary exit status.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace testing_support {
namespace {

// The user changes last, because after setuid the process no longer has the right to change its
// groups. _exit keeps the forked child from running the test program's exit handlers and static
// destructors.
void DropToNobody() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) _exit(126);
  if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
    _exit(126);
  }
}

// Puts the standard output and input the run asks for in place of the pipes.
void ArrangeStandardDescriptors(const BinaryRun& run) {
  switch (run.output) {
    case BinaryRun::Output::kPipe:
      break;
    case BinaryRun::Output::kClosed:
      close(STDOUT_FILENO);
      break;
    case BinaryRun::Output::kFile: {
      // This runs after the chdir and the drop to nobody, so a relative name lies in the run's
      // directory and the file is opened with the rights of the user the program runs as.
      const int fd = open(run.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
      close(fd);
      break;
    }
    case BinaryRun::Output::kPipeWithoutReader: {
      int gone[2];
      if (pipe(gone) != 0) _exit(127);
      // With the read end gone before the exec, the program's first write raises SIGPIPE, which
      // has its default action by now.
      close(gone[0]);
      dup2(gone[1], STDOUT_FILENO);
      close(gone[1]);
      break;
    }
  }
  // Closed last, since the open and pipe calls above would otherwise be handed descriptor 0 as the
  // lowest free one.
  if (run.close_standard_input) close(STDIN_FILENO);
}

// A copy of a binary in a fresh temporary directory that every user may
// search: the build tree can lie where nobody cannot follow (a clone in a
// mode-0700 directory). Made once per test program, removed at its end; when
// no copy can be made, the binary itself is used.
class CopyForEveryone {
 public:
  explicit CopyForEveryone(const std::string& binary) : path_(binary) {
    std::error_code failed;
    std::string pattern = std::filesystem::temp_directory_path(failed).string() + "/hexscrib-binary-XXXXXX";
    if (failed || mkdtemp(pattern.data()) == nullptr) return;
    // Set as soon as the directory exists, so that the destructor removes it even when a later
    // step fails. path_ changes only once the copy is complete.
    directory_ = pattern;
    const std::string copy = directory_ + "/" + std::filesystem::path(binary).filename().string();
    // mkdtemp makes the directory with mode 0700, which nobody could not search.
    if (chmod(directory_.c_str(), 0755) != 0 ||
        !std::filesystem::copy_file(binary, copy, failed) || chmod(copy.c_str(), 0755) != 0) {
      return;
    }
    path_ = copy;
  }
  ~CopyForEveryone() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  // A second owner would remove the directory while the first still hands out its path.
  CopyForEveryone(const CopyForEveryone&) = delete;
  CopyForEveryone& operator=(const CopyForEveryone&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

// The binary a run execs: the copy when it is to drop to nobody.
std::string BinaryFor(const BinaryRun& run) {
  const std::string binary = run.binary.empty() ? HEXSCRIB_BINARY : run.binary;
  if (!run.as_unprivileged_user || geteuid() != 0) return binary;
  if (binary == HEXSCRIB_CHECK_BINARY) {
    static const CopyForEveryone check_copy(HEXSCRIB_CHECK_BINARY);
    return check_copy.path();
  }
  static const CopyForEveryone copy(HEXSCRIB_BINARY);
  return copy.path();
}

}  // namespace

std::string HexscribBinary() { return HEXSCRIB_BINARY; }
std::string HexscribCheckBinary() { return HEXSCRIB_CHECK_BINARY; }
std::string HexscribExactBinary() { return HEXSCRIB_EXACT_BINARY; }
std::string HexscribSendBinary() { return HEXSCRIB_SEND_BINARY; }
std::string HexscribFetchBinary() { return HEXSCRIB_FETCH_BINARY; }

BinaryResult RunHexscrib(const BinaryRun& run) {
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Chosen before the fork so that the static copies belong to the test program. Made in the
  // child, they would be built anew for each run and left behind, as neither exec nor _exit runs
  // destructors.
  const std::string binary = BinaryFor(run);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The child must not keep in_pipe[1]: as long as it held a write end of its own input, it
    // would wait for an end of file that cannot come.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // No controlling terminal: the run sees no console, as under CI.
    setsid();
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
    if (run.file_size_limit >= 0) {
      // The soft and the hard limit are the same, so that an unprivileged program cannot raise its
      // limit again.
      const rlimit limit{static_cast<rlim_t>(run.file_size_limit), static_cast<rlim_t>(run.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (run.open_files_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(run.open_files_limit), static_cast<rlim_t>(run.open_files_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (run.as_unprivileged_user && geteuid() == 0) {
      DropToNobody();
      // 126, as for a failed drop: the test cannot run as nobody here.
      if (access(binary.c_str(), X_OK) != 0) _exit(126);
    }
    // A shell starts a program with the default reaction to SIGPIPE; this
    // process ignores it, and an ignored signal would stay ignored across exec.
    signal(SIGPIPE, SIG_DFL);
    ArrangeStandardDescriptors(run);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // The parent gives up its write ends, or the reads below would not reach end of file and the
  // loop would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A write to a program that has already ended now fails with EPIPE instead of killing the test.
  // The setting stays in force after the return.
  signal(SIGPIPE, SIG_IGN);
  size_t fed = 0;
  if (run.standard_input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // A blocking write of a long input could hang both sides: the parent waiting for room in this
    // pipe, the child for room in an output pipe that nobody drains.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  BinaryResult result;
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{out_pipe[0], static_cast<short>(out_open ? POLLIN : 0), 0},
                     {err_pipe[0], static_cast<short>(err_open ? POLLIN : 0), 0},
                     {in_pipe[1], static_cast<short>(in_pipe[1] >= 0 ? POLLOUT : 0), 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[65536];
    for (int i = 0; i < 2; ++i) {
      // Once the writers are gone, poll may report POLLHUP without POLLIN; the read then returns 0
      // and marks the stream as ended.
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? result.standard_output : result.standard_error).append(chunk, static_cast<size_t>(got));
      }
    }
    if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      // A write may take part of the input. If the first takes 65536 of 100000 bytes, fed becomes
      // 65536 and the next write offers the remaining 34464.
      const ssize_t put = write(in_pipe[1], run.standard_input.data() + fed, run.standard_input.size() - fed);
      if (put > 0) fed += static_cast<size_t>(put);
      // A program may stop reading early. The rest of its input is then dropped, and the run goes
      // on to collect output and status.
      if (put < 0 || fed == run.standard_input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A program killed by SIGKILL, signal 9, gives 137, the same as one that exits with 137 itself.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

BinaryResult RunHexscribIn(const std::string& directory, const std::vector<std::string>& arguments) {
  BinaryRun run;
  run.arguments = arguments;
  run.directory = directory;
  return RunHexscrib(run);
}

namespace {

BinaryResult RunBinaryIn(const std::string& binary, const std::string& directory,
                         const std::vector<std::string>& arguments) {
  BinaryRun run;
  run.binary = binary;
  run.arguments = arguments;
  run.directory = directory;
  return RunHexscrib(run);
}

}  // namespace

BinaryResult RunHexscribCheckIn(const std::string& directory, const std::vector<std::string>& arguments) {
  return RunBinaryIn(HEXSCRIB_CHECK_BINARY, directory, arguments);
}

BinaryResult RunHexscribExactIn(const std::string& directory, const std::vector<std::string>& arguments) {
  return RunBinaryIn(HEXSCRIB_EXACT_BINARY, directory, arguments);
}

}  // namespace testing_support
