// Temporary names, renames that never replace, and the notes that let a
// signal take the files back.
#include "plumbing/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "plumbing/ending_signals.h"
#include "plumbing/write_all.h"

namespace plumbing {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      placed_(std::exchange(other.placed_, false)) {}

// The file is made and noted with the ending signals held, so that no signal
// finds it made and not noted.
int PendingFile::Create() {
  const EndingSignalsHeld held;
  const int fd = CreateTemporary(DirectoryOf(path_), temporary_);
  if (fd < 0) {
    temporary_.clear();
    return errno;
  }
  slot_ = NoteFile(temporary_);
  if (slot_ < 0) {
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    return ENAMETOOLONG;
  }
  fd_ = fd;
  return 0;
}

int PendingFile::Write(std::string_view bytes) { return WriteAll(fd_, bytes).error; }

// Not synced: the name stands for the whole file from the moment the run
// gives it, as any file a program writes. A sync would guard against a crash
// of the whole system, which costs a third of a small run of hexscrib-exact
// (bench/README.md, "hexscrib-exact without the sync"), and the script can
// always be made again from its file.
int PendingFile::Close() {
  const int error = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return error;
}

int PendingFile::Place() {
  const EndingSignalsHeld held;
  if (const int error = MoveIntoPlace(temporary_, path_); error != 0) return error;
  NoteMoved(slot_, path_);
  temporary_.clear();
  placed_ = true;
  return 0;
}

void PendingFile::Keep() {
  ForgetFile(slot_);
  slot_ = -1;
  placed_ = false;
}

void PendingFile::Drop() {
  const EndingSignalsHeld held;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  if (placed_) unlink(path_.c_str());
  temporary_.clear();
  placed_ = false;
  ForgetFile(slot_);
  slot_ = -1;
}

int PlaceAll(std::vector<PendingFile>& files, size_t& failed) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (const int error = files[i].Place(); error != 0) {
      failed = i;
      return error;
    }
  }
  // All at once: a signal comes before every file is kept or after.
  const EndingSignalsHeld held;
  for (PendingFile& file : files) file.Keep();
  return 0;
}

std::string CreateNewFile(const std::string& path, std::string_view bytes) {
  std::vector<PendingFile> files;
  PendingFile& file = files.emplace_back(path);
  int error = file.Create();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Close();
  size_t failed = 0;
  if (error == 0) error = PlaceAll(files, failed);
  return error == 0 ? std::string() : path + ": " + std::strerror(error);
}

int LinkIntoPlace(const std::string& temporary, const std::string& path) {
  if (linkat(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), 0) != 0) return errno;
  unlink(temporary.c_str());
  return 0;
}

}  // namespace plumbing
