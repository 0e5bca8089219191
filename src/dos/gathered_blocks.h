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
#include <memory>

namespace dos {

// What the run's plain input files have given and still hold. A run writes
// in proportion to what it reads, so near the end of its input the room
// reserved ahead is sized by what the rest of the input is likely to make:
// then little or none of it is left past the file's last byte, to be given
// back at the end.
struct InputTally {
  uint64_t read = 0;    // bytes handed to the program
  uint64_t unread = 0;  // bytes still in the files, by their sizes at opening
  bool unsized = false;  // something of unknown length was read, or a file grew
};

class GatheredBlocks {
 public:
  static constexpr size_t kGatheredBytes = 65536;
  // At most this much room is reserved at once: fewer calls than one for
  // every gathered write, and not so much that a nearly full disk refuses
  // it long before it is full.
  static constexpr size_t kReservedAheadBytes = 4 * kGatheredBytes;

  // `granule`: the file system's block size, the unit room is reserved in.
  GatheredBlocks(int fd, size_t granule, const InputTally& inputs);

  // Takes the bytes into the gathering (`taken` true), or leaves them to be
  // written alone, as every later write will be. 0, or the errno of a failed
  // write of what was gathered before.
  int Take(const uint8_t* bytes, size_t count, bool& taken);
  // What is gathered, to the file. 0, or the errno of a failed write.
  int Flush();
  // Room reserved past the block that holds the file's last byte is given
  // back: the file is cut at its length. Only ever called for a file the
  // run created.
  void GiveBackRoom();

 private:
  // Room from the file position `from` for at least `count` bytes: as much
  // as the input is likely to make still, rounded up to whole granules, and
  // at most kReservedAheadBytes.
  bool Reserve(off_t from, size_t count);
  // The bytes the file is likely to take still, at most
  // kReservedAheadBytes, which is also the answer when the input gives no
  // measure.
  size_t LikelyStill(off_t written) const;

  int fd_;
  size_t granule_;
  const InputTally* inputs_;
  // Left unfilled: its pages are touched only as far as the gathering goes.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_ = 0;
  off_t offset_ = -1;  // where the gathered bytes go in the file; -1 before the first
  off_t reserved_end_ = 0;  // room may be held up to here, from where the gathering began
  bool alone_ = false;
};

}  // namespace dos
