// Opening Linux descriptors the way DOS opens.
#include "dos/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace dos {

int OpenDescriptor(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int status_flags = fcntl(fd, F_GETFL);
    if (status_flags >= 0) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  }
  return fd;
}

bool IsCharacterDevice(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace dos
