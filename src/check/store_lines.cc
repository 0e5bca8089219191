// Blocks of 256 bytes: a W of the whole segment sums 256 counts.
#include "check/store_lines.h"

#include <algorithm>

namespace check {

StoreLines::StoreLines() : lines_(kBlocks * kBlockBytes, 0) {
  whole_.fill(0);
  unstored_.fill(kBlockBytes);
}

void StoreLines::Separate(uint32_t block) {
  if (whole_[block] == kNotWhole) return;
  std::fill_n(lines_.begin() + block * kBlockBytes, kBlockBytes, whole_[block]);
  whole_[block] = kNotWhole;
}

void StoreLines::AssignInBlock(uint32_t begin, uint32_t end, uint32_t line) {
  const uint32_t block = begin / kBlockBytes;
  // The block's entries in lines_ go stale here; whole_ overrides them until Separate writes them
  // anew.
  if (end - begin == kBlockBytes) {
    whole_[block] = line;
    unstored_[block] = 0;
    return;
  }
  Separate(block);
  for (uint32_t offset = begin; offset < end; ++offset) {
    // Counted down on a byte's first store only; storing over a stored byte leaves the count
    // alone. This relies on `line` not being 0.
    if (lines_[offset] == 0) --unstored_[block];
    lines_[offset] = line;
  }
}

void StoreLines::Assign(uint32_t begin, uint32_t end, uint32_t line) {
  while (begin < end) {
    // Cuts the range at block borders: 1F0h to 310h goes as 1F0h-200h, 200h-300h and 300h-310h, of
    // which the middle one covers a whole block.
    const uint32_t block_end = std::min(end, (begin / kBlockBytes + 1) * kBlockBytes);
    AssignInBlock(begin, block_end, line);
    begin = block_end;
  }
}

uint32_t StoreLines::At(uint32_t offset) const {
  const uint32_t whole = whole_[offset / kBlockBytes];
  return whole == kNotWhole ? lines_[offset] : whole;
}

uint64_t StoreLines::CountInBlock(uint32_t begin, uint32_t end) const {
  const uint32_t block = begin / kBlockBytes;
  if (unstored_[block] == 0) return 0;
  if (end - begin == kBlockBytes) return unstored_[block];
  if (whole_[block] != kNotWhole) return end - begin;  // a whole block with bytes unstored holds none stored
  return static_cast<uint64_t>(std::count(lines_.begin() + begin, lines_.begin() + end, 0U));
}

uint64_t StoreLines::CountUnstored(uint32_t begin, uint32_t end) const {
  uint64_t count = 0;
  while (begin < end) {
    const uint32_t block_end = std::min(end, (begin / kBlockBytes + 1) * kBlockBytes);
    count += CountInBlock(begin, block_end);
    begin = block_end;
  }
  return count;
}

uint32_t StoreLines::FirstUnstored(uint32_t begin, uint32_t end) const {
  while (begin < end) {
    const uint32_t block_end = std::min(end, (begin / kBlockBytes + 1) * kBlockBytes);
    // A count above 0 means this piece holds an unstored byte, so the inner loop is sure to return
    // and runs for one block at most.
    if (CountInBlock(begin, block_end) > 0) {
      for (uint32_t offset = begin; offset < block_end; ++offset) {
        if (At(offset) == 0) return offset;
      }
    }
    begin = block_end;
  }
  return end;
}

// `begin` must not lie past `end`: the unsigned difference would wrap to a huge reservation.
std::vector<uint32_t> StoreLines::Lines(uint32_t begin, uint32_t end) const {
  std::vector<uint32_t> lines;
  lines.reserve(end - begin);
  for (uint32_t offset = begin; offset < end; ++offset) lines.push_back(At(offset));
  return lines;
}

}  // namespace check
