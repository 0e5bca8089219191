// OutFile's blocks gathered into large writes. The program writes a file it
// created in blocks of 512 bytes; here whole runs of them, up to 64 KiB, go
// to the system in one call, but only inside room reserved ahead on the file
// system (fallocate with FALLOC_FL_KEEP_SIZE) and below the file-size limit,
// where no write can fall short. Where room cannot be reserved (a full or
// nearly full disk, a quota, the limit, a file system without fallocate),
// what is gathered is written, and from that block on every block is
// written alone: a full disk stops the run at the same block, with the same
// bytes on disk, as writing every block alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos {

class GatheredBlocks {
 public:
  static constexpr size_t kGatheredBytes = 65536;

  explicit GatheredBlocks(int fd) : fd_(fd) {}

  // Takes the bytes into the gathering (`taken` true), or leaves them to be
  // written alone, as every later write will be. 0, or the errno of a failed
  // write of what was gathered before.
  int Take(const uint8_t* bytes, size_t count, bool& taken);
  // What is gathered, to the file. 0, or the errno of a failed write.
  int Flush();
  // Room reserved past the file's last byte is given back: the file is cut
  // at its length. Only ever called for a file the run created.
  void GiveBackRoom();

 private:
  // Room for the next kGatheredBytes from the file position `from`.
  bool Reserve(off_t from);

  int fd_;
  std::vector<uint8_t> bytes_;
  size_t length_ = 0;
  off_t offset_ = -1;  // where the gathered bytes go in the file; -1 before the first
  off_t reserved_end_ = 0;
  bool reserved_any_ = false;
  bool alone_ = false;
};

}  // namespace dos
