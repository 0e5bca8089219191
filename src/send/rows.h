// The commands that put one 64 KB window of the file into DOS memory, at
// offsets from 0 in the segment DS holds: an F that zeroes the window first
// where that saves characters, then E rows as long as DEBUG keeps a line,
// each value in as few digits as it takes, no row crossing from one block of
// 4 KB into the next, and no row for a run of zeros the F has put there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace send {

inline constexpr size_t kWindowBytes = 0x10000;
inline constexpr size_t kBlockBytes = 0x1000;

struct Row {
  uint32_t offset = 0;  // of its first value, in the window
  uint32_t length = 0;  // values
  std::string command;  // without the CR
};

struct Block {
  uint32_t offset = 0;  // in the window
  uint32_t length = 0;
  std::vector<Row> rows;
};

struct WindowCommands {
  std::vector<std::string> fills;  // F commands, sent before any row
  std::vector<Block> blocks;
};

// `bytes` is one window, at most 64 KB; `longest_line` the most characters
// of a line DEBUG keeps.
WindowCommands CommandsForWindow(std::string_view bytes, size_t longest_line);

// F commands that set [first, first + length) of the window to `value`:
// ranges of at most FFFFh bytes, which every DEBUG takes.
std::vector<std::string> FillCommands(uint32_t first, uint32_t length, uint8_t value);

}  // namespace send
