// OutFile's blocks gathered into large writes.
#include "dos/gathered_blocks.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

bool GatheredBlocks::Reserve(off_t from) {
  const off_t end = from + static_cast<off_t>(kGatheredBytes);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(end) > limit.rlim_cur) return false;
  reserved_any_ = true;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, static_cast<off_t>(kGatheredBytes)) != 0) {
    // A reservation that ran out of room half way may keep what it took:
    // given back, so that the blocks written alone find the room they would
    // have found. ext4 lets freed blocks be used again only once its journal
    // has committed their freeing, which fdatasync makes happen now.
    if (errno == ENOSPC || errno == EDQUOT) {
      GiveBackRoom();
      fdatasync(fd_);
    }
    return false;
  }
  reserved_end_ = end;
  return true;
}

int GatheredBlocks::Take(const uint8_t* bytes, size_t count, bool& taken) {
  taken = false;
  if (alone_) return 0;
  if (offset_ < 0) {
    offset_ = lseek(fd_, 0, SEEK_CUR);
    if (offset_ < 0) {
      alone_ = true;
      return 0;
    }
    reserved_end_ = offset_;
  }
  if (length_ + count > kGatheredBytes) {
    const int error = Flush();
    if (error != 0) return error;
  }
  const off_t end = offset_ + static_cast<off_t>(length_ + count);
  if (end > reserved_end_ && !Reserve(offset_ + static_cast<off_t>(length_))) {
    alone_ = true;
    return Flush();
  }
  if (bytes_.empty()) bytes_.resize(kGatheredBytes);
  std::memcpy(bytes_.data() + length_, bytes, count);
  length_ += count;
  taken = true;
  return 0;
}

int GatheredBlocks::Flush() {
  size_t done = 0;
  int error = 0;
  while (done < length_) {
    const ssize_t written = ::write(fd_, bytes_.data() + done, length_ - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    error = written < 0 ? errno : ENOSPC;
    break;
  }
  offset_ += static_cast<off_t>(done);
  length_ = 0;
  return error;
}

void GatheredBlocks::GiveBackRoom() {
  if (!reserved_any_) return;
  reserved_any_ = false;
  struct stat info {};
  if (fstat(fd_, &info) != 0 || info.st_blocks == 0) return;
  const int cut = ftruncate(fd_, info.st_size);
  (void)cut;  // a file that cannot be cut keeps the room; its bytes are whole
}

}  // namespace dos
