// Where the file goes in DOS memory. DEBUG's program segment is CS (as R
// shows it); W writes BX:CX bytes from CS:100, across segments. The file's
// byte i is at paragraph CS + 10h + i / 16, reached in windows of 64 KB: the
// segment of window k is CS + 10h + k * 1000h, and E stores into DS. The
// check code and its stack sit in the paragraphs just after the file, where
// G's pushes and an interrupt's cannot touch it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace send {

// The check code at offset 0 of its segment, its stack below this offset.
inline constexpr uint16_t kCheckStackTop = 0x200;

struct MemoryLayout {
  uint16_t program_segment = 0;  // CS
  uint16_t top = 0;              // the first paragraph past DOS's memory for DEBUG's program

  uint16_t WindowSegment(size_t window) const;
  uint16_t CheckSegment(uint64_t size) const;
  // Whether the check code lies within the 64 KB that the last window's
  // rows can address: a row whose address the line changed can land on it.
  bool CheckWithinReach(uint64_t size) const;
  // The most bytes a file may have: from CS:100 to the top, less the check's room.
  uint64_t Room() const;
};

}  // namespace send
