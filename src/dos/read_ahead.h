// Reading a regular file ahead in large blocks: the program asks for 512
// bytes at a time, and each of those requests is served from a 16 KiB block
// read in one call, so that a large InFile costs few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos {

class ReadAhead {
 public:
  // Fresh memory costs more than a system call: a 60 KB InFile, the size
  // DEBUG takes, touches four pages of it, where a 64 KiB block took
  // fifteen; at 64 MB the three reads more for each 64 KiB are within the
  // benchmark's noise.
  static constexpr size_t kBlockBytes = 16384;

  explicit ReadAhead(int fd) : fd_(fd) {}

  // Up to count bytes; 0 at the end of the file. -1 with errno when the
  // file refused a read and nothing was waiting.
  long Read(uint8_t* buffer, size_t count);

 private:
  int fd_;
  // Left unfilled: its pages are touched only as far as the file goes.
  std::unique_ptr<uint8_t[]> block_;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace dos
