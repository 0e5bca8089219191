/*
 * Reads a named file or standard input into memory in chunks, stopping just past kMostBytes, and
 * returns the errno of a failed open or read with whatever was read.
 */
#include "send/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace send {

FileBytes ReadFileBytes(const std::string& path) {
  FileBytes file;
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    file.error = EISDIR;
  } else {
    constexpr size_t kChunk = 64 * 1024;
    while (file.bytes.size() <= kMostBytes) {
      const size_t had = file.bytes.size();
      file.bytes.resize(had + kChunk);
      const ssize_t got = read(fd, file.bytes.data() + had, kChunk);
      file.bytes.resize(had + static_cast<size_t>(got > 0 ? got : 0));
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.error = errno;
        break;
      }
    }
    // The last chunk may overshoot; one byte past the limit is enough to show that the file is
    // larger.
    if (file.bytes.size() > kMostBytes) file.bytes.resize(kMostBytes + 1);
  }
  if (fd != STDIN_FILENO) close(fd);
  return file;
}

}  // namespace send
