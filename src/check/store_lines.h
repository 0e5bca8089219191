// For each byte of DEBUG's segment, the line of the E row or F that stored it
// last, 0 for none. An F over the whole segment on every line of a script,
// and a W of the whole segment after each, must cost no more than a few
// operations for each block of the segment, so the lines are kept by blocks:
// a block that one store covers whole holds one line for all its bytes, and
// each block counts the bytes in it that nothing stored.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace check {

class StoreLines {
 public:
  StoreLines();

  // The bytes from `begin` to one before `end` stored by `line`, which is not 0.
  void Assign(uint32_t begin, uint32_t end, uint32_t line);
  uint32_t At(uint32_t offset) const;
  // Of the bytes from `begin` to one before `end`: how many nothing stored,
  // and the offset of the first of them (`end` when there is none).
  uint64_t CountUnstored(uint32_t begin, uint32_t end) const;
  uint32_t FirstUnstored(uint32_t begin, uint32_t end) const;
  // The line of each byte from `begin` to one before `end`.
  std::vector<uint32_t> Lines(uint32_t begin, uint32_t end) const;

 private:
  static constexpr uint32_t kBlockBytes = 256;
  static constexpr uint32_t kBlocks = 0x10000 / kBlockBytes;
  static constexpr uint32_t kNotWhole = UINT32_MAX;  // the block's bytes hold their own lines

  // Gives each byte of a block that holds one line for all its own.
  void Separate(uint32_t block);
  // Within one block.
  void AssignInBlock(uint32_t begin, uint32_t end, uint32_t line);
  uint64_t CountInBlock(uint32_t begin, uint32_t end) const;

  std::vector<uint32_t> lines_;  // a byte's line, where its block is not whole
  std::array<uint32_t, kBlocks> whole_{};  // the line of a whole block, or kNotWhole
  std::array<uint16_t, kBlocks> unstored_{};
};

}  // namespace check
