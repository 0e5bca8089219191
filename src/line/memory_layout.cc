#include "line/memory_layout.h"

namespace line {
namespace {

constexpr uint32_t kProgramPrefixParagraphs = 0x10;  // CS:0 to CS:FF
constexpr uint32_t kWindowParagraphs = 0x1000;
constexpr uint32_t kBlockParagraphs = 0x100;
constexpr uint32_t kCheckParagraphs = kCheckStackTop / 16;

uint32_t FirstParagraph(uint16_t program_segment) { return uint32_t{program_segment} + kProgramPrefixParagraphs; }

}  // namespace

uint16_t MemoryLayout::WindowSegment(size_t window) const {
  return static_cast<uint16_t>(FirstParagraph(program_segment) + window * kWindowParagraphs);
}

uint16_t MemoryLayout::BlockSegment(size_t block) const {
  return static_cast<uint16_t>(FirstParagraph(program_segment) + block * kBlockParagraphs);
}

uint16_t MemoryLayout::CheckSegment(uint64_t size) const {
  return static_cast<uint16_t>(FirstParagraph(program_segment) + (size + 15) / 16);
}

bool MemoryLayout::CheckWithinReach(uint64_t size) const {
  if (size == 0) return false;
  const size_t last_window = (size - 1) / (kWindowParagraphs * 16);
  return uint32_t{CheckSegment(size)} < uint32_t{WindowSegment(last_window)} + kWindowParagraphs;
}

uint64_t MemoryLayout::Room() const {
  const uint32_t first = FirstParagraph(program_segment) + kCheckParagraphs;
  return top > first ? uint64_t{top - first} * 16 : 0;
}

}  // namespace line
