/*
 * Serves small reads of a regular file from one large block and keeps the shared tally in step
 * with what was handed out. The bytes from start_ to end_ are those read but not yet delivered;
 * Read refills the block when they are fewer than asked. Writes bypass the block.
 */
#include "dos/input_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dos {

InputFile::InputFile(int fd, uint64_t size, InputTally& tally) : HostFile(fd), tally_(tally), unread_(size) {
  tally_.AddFile(size);
}

InputFile::~InputFile() { tally_.DropFile(unread_); }

Transfer InputFile::Read(uint8_t* buffer, uint16_t count) {
  if (end_ - start_ < count) {
    // Keep what is waiting, then fill the block as far as the file goes.
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
    std::memmove(block_.get(), block_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    while (end_ < kBlockBytes) {
      const ssize_t got = ::read(fd(), block_.get() + end_, kBlockBytes - end_);
      if (got > 0) {
        end_ += static_cast<size_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // With bytes in hand an error is put off: they are delivered first, and a later read meets
      // it again.
      if (got < 0 && end_ == 0) return Transfer::Failed(errno);
      break;
    }
  }
  const auto n = static_cast<uint16_t>(std::min<size_t>(count, end_ - start_));
  std::memcpy(buffer, block_.get() + start_, n);
  start_ += n;
  // A file of 1000 bytes that has grown: the first 512 leave 488 unread, the next 512 count as
  // 488, and the tally turns unsized.
  const uint64_t counted = std::min<uint64_t>(n, unread_);
  unread_ -= counted;
  tally_.NoteRead(n, counted);
  return Transfer::Done(n);
}

Transfer InputFile::Write(const uint8_t* buffer, uint16_t count) { return WriteAsDos(fd(), buffer, count); }

}  // namespace dos
