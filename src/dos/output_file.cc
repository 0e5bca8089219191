#include "dos/output_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "plumbing/write_all.h"

namespace dos {
namespace {

off_t RoundUp(off_t value, size_t granule) {
  const auto g = static_cast<off_t>(granule);
  return (value + g - 1) / g * g;
}

}  // namespace

// The file-size limit is read once: the run never changes it.
OutputFile::OutputFile(int fd, size_t granule, const InputTally& inputs)
    : HostFile(fd), granule_(std::clamp<size_t>(granule, 512, kGatheredBytes)), inputs_(inputs) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    size_limit_ = 0;
  } else if (limit.rlim_cur != RLIM_INFINITY) {
    size_limit_ = static_cast<off_t>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<off_t>::max()));
  }
}

Transfer OutputFile::Read(uint8_t* buffer, uint16_t count) {
  const ssize_t got = ::read(fd(), buffer, count);
  if (got < 0) return Transfer::Failed(errno);
  return Transfer::Done(static_cast<uint16_t>(got));
}

size_t OutputFile::LikelyStill(off_t written) const {
  if (inputs_.unsized()) return kReservedAheadBytes;
  if (inputs_.unread() == 0) return 0;
  if (inputs_.read() == 0) return kReservedAheadBytes;
  const double per_byte_read = static_cast<double>(written) / static_cast<double>(inputs_.read());
  const double likely = per_byte_read * static_cast<double>(inputs_.unread());
  return likely >= static_cast<double>(kReservedAheadBytes) ? kReservedAheadBytes : static_cast<size_t>(likely);
}

bool OutputFile::Reserve(off_t from, size_t count, bool& partly) {
  partly = false;
  // A little less than the likely rest: falling short costs one more
  // reservation later, reserving past the end costs cutting the file.
  const size_t still = LikelyStill(from + static_cast<off_t>(count));
  const size_t want = std::min(kReservedAheadBytes, count + still - still / 32);
  const off_t end = RoundUp(from + static_cast<off_t>(want), granule_);
  if (end > size_limit_) return false;
  if (fallocate(fd(), FALLOC_FL_KEEP_SIZE, from, end - from) == 0) {
    reserved_end_ = end;
    return true;
  }
  // A reservation that ran out of room half way keeps what it took, up to
  // its end at most.
  partly = errno == ENOSPC || errno == EDQUOT;
  if (partly) reserved_end_ = end;
  return false;
}

// The gathered blocks go into room held for them before any of it is given
// back: another process could take room given back first, and the console
// has shown their rows. Only then is the rest given back, so that the
// blocks written alone find the room they would have found. ext4 lets freed
// blocks be used again only once its journal has committed their freeing,
// which fsync makes happen now; fdatasync would not wait for it, since the
// cut leaves the file's size as it was.
int OutputFile::GoAlone(bool room_partly_taken) {
  alone_ = true;
  const int error = Flush();
  if (room_partly_taken) {
    GiveBackRoom();
    fsync(fd());
  }
  return error;
}

Transfer OutputFile::Write(const uint8_t* buffer, uint16_t count) {
  if (!alone_ && offset_ < 0) {
    offset_ = lseek(fd(), 0, SEEK_CUR);
    alone_ = offset_ < 0;
    reserved_end_ = std::max<off_t>(offset_, 0);
  }
  if (!alone_) {
    if (length_ + count > kGatheredBytes) {
      if (const int error = Flush(); error != 0) return IsShortWrite(error) ? Transfer::Done(0) : Transfer::Failed(error);
    }
    const off_t end = offset_ + static_cast<off_t>(length_ + count);
    bool partly = false;
    if (end <= reserved_end_ || Reserve(offset_ + static_cast<off_t>(length_), count, partly)) {
      if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kGatheredBytes);
      std::memcpy(bytes_.get() + length_, buffer, count);
      length_ += count;
      return Transfer::Done(count);
    }
    if (const int error = GoAlone(partly); error != 0) {
      return IsShortWrite(error) ? Transfer::Done(0) : Transfer::Failed(error);
    }
  }
  return WriteAsDos(fd(), buffer, count);
}

int OutputFile::Flush() {
  if (length_ == 0) return 0;
  const plumbing::Written written =
      plumbing::WriteAll(fd(), std::string_view(reinterpret_cast<const char*>(bytes_.get()), length_));
  offset_ += static_cast<off_t>(written.count);
  length_ = 0;
  return written.error;
}

int OutputFile::WriteHeldBack() { return Flush(); }

int OutputFile::Finish() {
  const int error = Flush();
  GiveBackRoom();
  return error;
}

void OutputFile::GiveBackRoom() {
  struct stat info {};
  if (fstat(fd(), &info) != 0) return;
  // Cutting is a journalled change on most file systems: it is made only
  // where room may be held past the block that holds the last byte.
  if (reserved_end_ <= RoundUp(info.st_size, granule_)) return;
  const int cut = ftruncate(fd(), info.st_size);
  (void)cut;  // a file that cannot be cut keeps the room; its bytes are whole
}

int CutAtPosition(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return errno;
  if (position == info.st_size) return 0;
  return ftruncate(fd, position) != 0 ? errno : 0;
}

}  // namespace dos
