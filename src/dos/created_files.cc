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

bool CreatedFiles::Holds(int fd) const {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  return std::any_of(files_.begin(), files_.end(), [&info](const File& file) {
    return file.device == info.st_dev && file.inode == info.st_ino;
  });
}

DosReport CreatedFiles::CutAtPosition(int fd) const {
  struct stat info {};
  if (fstat(fd, &info) != 0) return ReportForErrno(errno, FailedCall::kOther, false);
  if (!S_ISREG(info.st_mode)) return {Status::Ok()};
  if (!Holds(fd)) return {Status::Refused(syserr::kAccessDenied), exterr::kAccessDenied};
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return ReportForErrno(errno, FailedCall::kOther, false);
  // A cut that would change nothing is not made: ext4 marks a truncated file
  // for a forced write-out at its close, which can cost as much as the run.
  if (position == info.st_size) return {Status::Ok()};
  if (ftruncate(fd, position) != 0) return ReportForErrno(errno, FailedCall::kOther, false);
  return {Status::Ok()};
}

void CreatedFiles::CloseKept() {
  for (File& file : files_) {
    if (file.kept) ::close(file.fd);
    file.kept = false;
  }
}

}  // namespace dos
