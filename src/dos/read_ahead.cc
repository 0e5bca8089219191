// Reading a regular file ahead in large blocks.
#include "dos/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dos {

long ReadAhead::Read(uint8_t* buffer, size_t count) {
  if (end_ - start_ < count) {
    // Keep what is waiting, then fill the block as far as the file goes.
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
    std::memmove(block_.get(), block_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    while (end_ < kBlockBytes) {
      const ssize_t got = ::read(fd_, block_.get() + end_, kBlockBytes - end_);
      if (got > 0) {
        end_ += static_cast<size_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && end_ == 0) return -1;
      break;
    }
  }
  const size_t n = std::min(count, end_ - start_);
  std::memcpy(buffer, block_.get() + start_, n);
  start_ += n;
  return static_cast<long>(n);
}

}  // namespace dos
