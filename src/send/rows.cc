#include "send/rows.h"

#include <algorithm>

#include "plumbing/hex.h"

namespace send {
namespace {

using plumbing::Hex;

// A run of zeros this long costs more in a row ("0 " for each) than a row
// that starts after it ("E hhhh" and a CR).
constexpr size_t kSkippedZeros = 4;
// The old generation refuses a range of 64 KB in one command.
constexpr uint32_t kLongestRange = 0x8000;

size_t ZerosAt(std::string_view bytes, size_t at, size_t end) {
  size_t count = 0;
  while (at + count < end && bytes[at + count] == '\0') ++count;
  return count;
}

bool HasSkippedZeros(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t zeros = ZerosAt(bytes, at, bytes.size());
    if (zeros >= kSkippedZeros) return true;
    at += std::max<size_t>(zeros, 1);
  }
  return false;
}

// The rows of [begin, end), a block.
std::vector<Row> RowsFor(std::string_view bytes, size_t begin, size_t end, bool skip_zeros, size_t longest_line) {
  std::vector<Row> rows;
  size_t at = begin;
  while (at < end) {
    if (skip_zeros) {
      const size_t zeros = ZerosAt(bytes, at, end);
      if (zeros >= kSkippedZeros || at + zeros == end) {
        at += zeros;
        continue;
      }
    }
    Row row;
    row.offset = static_cast<uint32_t>(at);
    row.command = "E " + Hex(at);
    while (at < end) {
      if (skip_zeros && row.length > 0 && ZerosAt(bytes, at, end) >= kSkippedZeros) break;
      const std::string value = Hex(static_cast<unsigned char>(bytes[at]));
      if (row.length > 0 && row.command.size() + 1 + value.size() > longest_line) break;
      row.command += ' ';
      row.command += value;
      ++row.length;
      ++at;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<std::string> FillCommands(uint32_t first, uint32_t length, uint8_t value) {
  std::vector<std::string> fills;
  for (uint32_t at = first; at < first + length; at += kLongestRange) {
    const uint32_t last = std::min(first + length, at + kLongestRange) - 1;
    fills.push_back("F " + Hex(at) + " " + Hex(last) + " " + Hex(value));
  }
  return fills;
}

WindowCommands CommandsForWindow(std::string_view bytes, size_t longest_line) {
  WindowCommands commands;
  const bool skip_zeros = HasSkippedZeros(bytes);
  if (skip_zeros) commands.fills = FillCommands(0, static_cast<uint32_t>(bytes.size()), 0);
  for (size_t begin = 0; begin < bytes.size(); begin += kBlockBytes) {
    const size_t end = std::min(bytes.size(), begin + kBlockBytes);
    commands.blocks.push_back(
        {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), RowsFor(bytes, begin, end, skip_zeros,
                                                                                 longest_line)});
  }
  return commands;
}

}  // namespace send
