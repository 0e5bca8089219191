// Plain POSIX reads and writes, retried on EINTR and on short counts.
#include "check/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace check {
namespace {

// The temporary names of the PendingFiles not yet placed, where a signal
// handler can reach them: process-wide, fixed in size, no allocation.
constexpr int kMostPendingFiles = 128;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct PendingNames {
  char paths[kMostPendingFiles][PATH_MAX];
  volatile sig_atomic_t used[kMostPendingFiles];
};
PendingNames pending_names;

// The slot now holding `path`, or -1 when none is free or it is too long
// (the file is then only removed by the program itself).
int NoteTemporaryName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kMostPendingFiles; ++slot) {
    if (pending_names.used[slot] != 0) continue;
    std::memcpy(pending_names.paths[slot], path.c_str(), path.size() + 1);
    pending_names.used[slot] = 1;
    return slot;
  }
  return -1;
}

void ForgetTemporaryName(int slot) {
  if (slot >= 0) pending_names.used[slot] = 0;
}

// Async-signal-safe: only unlink, then the signal again with its default.
void RemovePendingAndEnd(int signal_number) {
  for (int slot = 0; slot < kMostPendingFiles; ++slot) {
    if (pending_names.used[slot] != 0) unlink(pending_names.paths[slot]);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string Failure(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Reads to the end, or to the first read past `longest` bytes.
FileRead ReadDescriptor(int fd, const std::string& label, size_t longest) {
  FileRead read_file;
  char chunk[65536];
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_file.error = Failure(label, errno);
      return read_file;
    }
    if (got == 0) break;
    read_file.bytes.append(chunk, static_cast<size_t>(got));
    if (read_file.bytes.size() > longest) {
      read_file.error = label + ": longer than " + std::to_string(longest >> 20) + " MiB, far longer than " +
                        (longest == kLongestScript ? "a DEBUG script" : "a file DEBUG re-creates");
      read_file.bytes.clear();
      return read_file;
    }
  }
  read_file.ok = true;
  return read_file;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The directory part of `path` with its slash, empty for a name alone.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name in the same directory that matches `path`'s last part without
// regard to ASCII letter case, the first in byte order; empty when none does.
// DOS names reach this program in upper case (OUT.DBG, and IN.TXT as the
// script's N line has it) while the files were often made in lower case.
std::string NameIgnoringCase(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string_view last = std::string_view(path).substr(directory.size());
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return {};
  std::string found;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (SameIgnoringAsciiCase(name, last) && (found.empty() || name < found)) found = name;
  }
  closedir(listing);
  if (found.empty()) return {};
  return directory + found;
}

// Creates a new file in `directory` under a name of its own, the way open
// creates any new file there (mode 0666 less the umask, a link in its place
// not followed), and sets `name` to it; -1 with errno set when none can be
// made.
int CreateTemporary(const std::string& directory, std::string& name) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = directory + ".hexscrib." + std::to_string(getpid()) + "." + std::to_string(attempt);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the complete file `temporary` the name `path` where nothing is:
// renameat2 with RENAME_NOREPLACE, which fails with EEXIST when anything is
// there, a link included, or a hard link where the file system does not
// know that flag. 0 or the errno.
int MoveIntoPlace(const std::string& temporary, const std::string& path) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return LinkIntoPlace(temporary, path);
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, size_t longest) {
  if (path == "-") return ReadDescriptor(STDIN_FILENO, "standard input", longest);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    const std::string other = NameIgnoringCase(path);
    if (!other.empty()) fd = open(other.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) errno = ENOENT;
  }
  if (fd < 0) return {false, {}, Failure(path, errno)};
  FileRead read_file = ReadDescriptor(fd, path, longest);
  close(fd);
  return read_file;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

void BufferedOutput::Add(std::string_view text) {
  gathered_ += text;
  if (gathered_.size() >= kBlockSize) Flush();
}

bool BufferedOutput::Flush() {
  if (error_ == 0 && !WriteAll(fd_, gathered_)) error_ = errno;
  gathered_.clear();
  return error_ == 0;
}

int LinkIntoPlace(const std::string& temporary, const std::string& path) {
  if (linkat(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), 0) != 0) return errno;
  unlink(temporary.c_str());
  return 0;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      placed_(other.placed_),
      slot_(other.slot_) {
  other.temporary_.clear();
  other.fd_ = -1;
  other.placed_ = false;
  other.slot_ = -1;
}

int PendingFile::Create() {
  fd_ = CreateTemporary(DirectoryOf(path_), temporary_);
  if (fd_ < 0) {
    temporary_.clear();
    return errno;
  }
  slot_ = NoteTemporaryName(temporary_);
  return 0;
}

int PendingFile::Write(std::string_view bytes) { return WriteAll(fd_, bytes) ? 0 : errno; }

// Not synced: the name stands for the whole file from the moment the run
// gives it, as any file a program writes. A sync would guard against a crash
// of the whole system, which costs a third of a small run of hexscrib-exact
// (1.39 to 1.70 times xxd -p with it, 1.19 to 1.25 without, 60 KB), and the
// script can always be made again from its file.
int PendingFile::Place() {
  int error = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (error == 0) error = MoveIntoPlace(temporary_, path_);
  if (error != 0) return error;
  ForgetTemporaryName(slot_);
  slot_ = -1;
  temporary_.clear();
  placed_ = true;
  return 0;
}

void PendingFile::Withdraw() {
  if (placed_) unlink(path_.c_str());
  placed_ = false;
}

void PendingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  ForgetTemporaryName(slot_);
  slot_ = -1;
  temporary_.clear();
}

void RemovePendingFilesOnSignals() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

std::string CreateNewFile(const std::string& path, std::string_view bytes) {
  PendingFile file(path);
  int error = file.Create();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Place();
  return error == 0 ? std::string() : Failure(path, error);
}

}  // namespace check
