// Where a file stands in DOS memory. DEBUG's program segment is CS (as R
// shows it); L loads a file at CS:100 and W writes BX:CX bytes from there,
// across segments. The file's byte i is at paragraph CS + 10h + i / 16,
// reached in windows of 64 KB (the segment of window k is CS + 10h + k *
// 1000h; E stores into DS) or in blocks of 4 KB (block n at CS + 10h + n *
// 100h, offsets 0 to FFF, far from any end of a segment). The check code
// and its stack sit in the paragraphs just after the file, where G's pushes
// and an interrupt's cannot touch it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace line {

// The check code at offset 0 of its segment, its stack below this offset.
inline constexpr uint16_t kCheckStackTop = 0x200;

struct MemoryLayout {
  uint16_t program_segment = 0;  // CS
  uint16_t top = 0;              // the first paragraph past DOS's memory for DEBUG's program

  uint16_t WindowSegment(size_t window) const;
  uint16_t BlockSegment(size_t block) const;
  uint16_t CheckSegment(uint64_t size) const;
  // Whether the check code lies within the 64 KB that the last window's
  // rows can address: a row whose address the line changed can land on it.
  bool CheckWithinReach(uint64_t size) const;
  // The most bytes a file may have: from CS:100 to the top, less the check's room.
  uint64_t Room() const;
};

}  // namespace line
