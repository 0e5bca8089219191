// A regular file opened by name, other than the standard output's own: read
// ahead in large blocks, and written straight through. The program asks for
// 512 bytes at a time; each of those reads is served from a 16 KiB block
// read in one call, so that a large InFile costs few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dos/host_file.h"
#include "dos/input_tally.h"

namespace dos {

class InputFile final : public HostFile {
 public:
  // Fresh memory costs more than a system call here: 16 KiB touches four
  // pages for a 60 KB InFile, the size DEBUG takes (bench/README.md, "fewer
  // fresh pages for a small InFile").
  static constexpr size_t kBlockBytes = 16384;

  // `size`: the file's size at opening, counted in the tally while unread.
  InputFile(int fd, uint64_t size, InputTally& tally);
  ~InputFile() override;

  Transfer Read(uint8_t* buffer, uint16_t count) override;
  Transfer Write(const uint8_t* buffer, uint16_t count) override;

 private:
  InputTally& tally_;
  uint64_t unread_;  // of the size at opening
  // Left unfilled: its pages are touched only as far as the file goes.
  std::unique_ptr<uint8_t[]> block_;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace dos
