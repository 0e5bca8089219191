// The files a run created.
#include "dos/created_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dos {

void CreatedFiles::Note(const std::string& full_name, int fd) {
  struct stat info {};
  fstat(fd, &info);
  files_.push_back({full_name, fd, info.st_dev, info.st_ino, false, false});
}

// Hands the descriptor back to the caller, so CloseKept no longer closes it; the name must match
// exactly, case included.
std::optional<int> CreatedFiles::Reopen(const std::string& full_name) {
  for (File& file : files_) {
    if (file.kept && file.full_name == full_name) {
      file.kept = false;
      file.reopened = true;
      return file.fd;
    }
  }
  return std::nullopt;
}

bool CreatedFiles::KeepOnClose(int fd) {
  for (File& file : files_) {
    if (file.fd == fd && !file.kept && !file.reopened) {
      file.kept = true;
      return true;
    }
  }
  return false;
}

// Compares device and inode, not the descriptor's number, so another descriptor open on the same
// file counts too.
bool CreatedFiles::Holds(int fd) const {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  return std::any_of(files_.begin(), files_.end(), [&info](const File& file) {
    return file.device == info.st_dev && file.inode == info.st_ino;
  });
}

void CreatedFiles::CloseKept() {
  for (File& file : files_) {
    if (file.kept) ::close(file.fd);
    // Cleared so that a second call, such as the destructor's, does not close the same number
    // again.
    file.kept = false;
  }
}

}  // namespace dos
