// A regular file the run created: OutFile. This file decides OutFile's room.
//
// The program writes it in blocks of 512 bytes; here whole runs of them, up
// to 64 KiB, go to the system in one call, but only inside room reserved
// ahead on the file system (fallocate with FALLOC_FL_KEEP_SIZE) and below
// the file-size limit, where no write can fall short. Where room cannot be
// reserved (a full or nearly full disk, a quota, the limit, a file system
// without fallocate), what is gathered is written into the room already
// held, the rest of that room is given back, and from that block on every
// block is written alone: a full disk stops the run at the same block, with
// the same bytes on disk, as writing every block alone.
//
// At most one gathered block's room is reserved ahead of what is written,
// so that a run killed where nothing can run (SIGKILL) leaves at most 64 KiB
// allocated past the file's end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "dos/host_file.h"
#include "dos/input_tally.h"

namespace dos {

class OutputFile final : public HostFile {
 public:
  static constexpr size_t kGatheredBytes = 65536;
  static constexpr size_t kReservedAheadBytes = kGatheredBytes;

  // `granule`: the file system's block size, the unit room is reserved in.
  OutputFile(int fd, size_t granule, const InputTally& inputs);

  Transfer Read(uint8_t* buffer, uint16_t count) override;
  // Into the gathering, or, once room could not be reserved, alone.
  Transfer Write(const uint8_t* buffer, uint16_t count) override;
  int WriteHeldBack() override;
  // What is gathered written, and room reserved past the block that holds
  // the file's last byte given back: the file is cut at its length.
  int Finish() override;

 private:
  // Room from the file position `from` for at least `count` bytes: as much
  // as the input is likely to make still, rounded up to whole granules, and
  // at most kReservedAheadBytes. False when none could be reserved;
  // `partly` then says whether the system kept part of it (ENOSPC, EDQUOT).
  bool Reserve(off_t from, size_t count, bool& partly);
  // The bytes the file is likely to take still, at most
  // kReservedAheadBytes, which is also the answer when the input gives no
  // measure.
  size_t LikelyStill(off_t written) const;
  // What is gathered, to the file. 0, or the errno of a failed write.
  int Flush();
  void GiveBackRoom();
  // From this write on, every block is written alone: what is gathered is
  // written into the room held, then the room past it given back.
  int GoAlone(bool room_partly_taken);

  size_t granule_;
  const InputTally& inputs_;
  // Left unfilled: its pages are touched only as far as the gathering goes.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_ = 0;
  off_t offset_ = -1;  // where the gathered bytes go in the file; -1 before the first
  off_t reserved_end_ = 0;  // room may be held up to here, from where the gathering began
  bool alone_ = false;
  // Room is reserved only below the file-size limit; 0 when it is unknown.
  off_t size_limit_ = std::numeric_limits<off_t>::max();
};

// A write of zero bytes cuts a regular file at its position, as DOS does;
// a cut that would change nothing is not made (ext4 marks a truncated file
// for a forced write-out at its close, which can cost as much as the run).
// 0 or the errno.
int CutAtPosition(int fd);

}  // namespace dos
