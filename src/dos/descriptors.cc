// Opening Linux descriptors the way DOS opens.
#include "dos/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

int OpenDescriptor(const char* path, int flags, mode_t mode) {
  return OpenDescriptorAt(AT_FDCWD, path, flags, mode);
}

int OpenDescriptorAt(int directory_fd, const char* name, int flags, mode_t mode) {
  int fd = -1;
  do {
    // O_NONBLOCK also makes a write-only open of a FIFO without a reader fail with ENXIO instead
    // of waiting.
    fd = ::openat(directory_fd, name, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int status_flags = fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the others, such as O_APPEND, are read
    // first and handed back.
    if (status_flags >= 0) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  }
  return fd;
}

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // An open descriptor is left alone, whatever it leads to; EBADF is the mark of a closed one.
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool IsCharacterDevice(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace dos
