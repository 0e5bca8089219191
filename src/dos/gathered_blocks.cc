// OutFile's blocks gathered into large writes.
#include "dos/gathered_blocks.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dos {

namespace {

off_t RoundUp(off_t value, size_t granule) {
  const auto g = static_cast<off_t>(granule);
  return (value + g - 1) / g * g;
}

}  // namespace

GatheredBlocks::GatheredBlocks(int fd, size_t granule, const InputTally& inputs)
    : fd_(fd), granule_(std::clamp<size_t>(granule, 512, kGatheredBytes)), inputs_(&inputs) {}

size_t GatheredBlocks::LikelyStill(off_t written) const {
  if (inputs_->unsized) return kReservedAheadBytes;
  if (inputs_->unread == 0) return 0;
  if (inputs_->read == 0) return kReservedAheadBytes;
  const double per_byte_read = static_cast<double>(written) / static_cast<double>(inputs_->read);
  const double likely = per_byte_read * static_cast<double>(inputs_->unread);
  return likely >= static_cast<double>(kReservedAheadBytes) ? kReservedAheadBytes : static_cast<size_t>(likely);
}

bool GatheredBlocks::Reserve(off_t from, size_t count) {
  // A little less than the likely rest: falling short costs one more
  // reservation later, reserving past the end costs cutting the file.
  const size_t still = LikelyStill(from + static_cast<off_t>(count));
  const size_t want = std::min(kReservedAheadBytes, count + still - still / 32);
  const off_t end = RoundUp(from + static_cast<off_t>(want), granule_);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(end) > limit.rlim_cur) return false;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, end - from) == 0) {
    reserved_end_ = end;
    return true;
  }
  if (errno == ENOSPC || errno == EDQUOT) {
    // A reservation that ran out of room half way keeps what it took, up to
    // its end at most: given back, so that the blocks written alone find the
    // room they would have found. ext4 lets freed blocks be used again only
    // once its journal has committed their freeing, which fsync makes happen
    // now; fdatasync would not wait for it, since the cut leaves the file's
    // size as it was, and the blocks written alone would then find that room
    // or not by the journal's timing.
    reserved_end_ = end;
    GiveBackRoom();
    fsync(fd_);
  }
  return false;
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
  if (end > reserved_end_ && !Reserve(offset_ + static_cast<off_t>(length_), count)) {
    alone_ = true;
    return Flush();
  }
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kGatheredBytes);
  std::memcpy(bytes_.get() + length_, bytes, count);
  length_ += count;
  taken = true;
  return 0;
}

int GatheredBlocks::Flush() {
  size_t done = 0;
  int error = 0;
  while (done < length_) {
    const ssize_t written = ::write(fd_, bytes_.get() + done, length_ - done);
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
  struct stat info {};
  if (fstat(fd_, &info) != 0) return;
  // Cutting is a journalled change on most file systems: it is made only
  // where room may be held past the block that holds the last byte.
  if (reserved_end_ <= RoundUp(info.st_size, granule_)) return;
  const int cut = ftruncate(fd_, info.st_size);
  (void)cut;  // a file that cannot be cut keeps the room; its bytes are whole
}

}  // namespace dos
