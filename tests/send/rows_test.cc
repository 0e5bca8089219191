// The commands of a window, read back as DEBUG would: the F commands first,
// then every row into memory that holds a mark where nothing was stored.
// The bytes must come back exactly, each row within DEBUG's line and its
// block, and the F ranges within what both generations take.
#include "send/rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

using send::CommandsForWindow;
using send::kBlockBytes;
using send::WindowCommands;

// 0x100 is no byte value: a byte no command stored.
constexpr int kUnset = 0x100;

// Reads the words after the command letter and its space as hexadecimal, so "E 0100 4D 5A" gives
// {0x100, 0x4D, 0x5A}. Callers check the two-character prefix first.
std::vector<unsigned long> Numbers(const std::string& command) {
  std::istringstream fields(command.substr(2));
  std::vector<unsigned long> numbers;
  std::string field;
  while (fields >> field) numbers.push_back(std::stoul(field, nullptr, 16));
  return numbers;
}

// The label becomes part of the test's name, where gtest takes only letters, digits and
// underscores and no duplicates.
struct Window {
  std::string label;
  std::string bytes;
  size_t longest_line;
};

// gtest finds this by argument lookup and prints the label in place of up to 64 KiB of bytes.
void PrintTo(const Window& window, std::ostream* os) { *os << window.label; }

// Zeros the first third of each stretch of 3 * run bytes: with run 4, offsets 0 to 3, 12 to 15 and
// so on. A tail too short for a whole run stays random.
std::string ZeroRuns(size_t size, size_t run) {
  std::string bytes = testing_support::RandomBytes(size, 5);
  for (size_t at = 0; at + run <= size; at += 3 * run) bytes.replace(at, run, run, '\0');
  return bytes;
}

class RowsOfAWindow : public testing::TestWithParam<Window> {};

TEST_P(RowsOfAWindow, PutTheBytesBackWithinTheLineAndTheBlock) {
  const Window& window = GetParam();
  const WindowCommands commands = CommandsForWindow(window.bytes, window.longest_line);
  std::vector<int> memory(0x10000, kUnset);
  for (const std::string& fill : commands.fills) {
    ASSERT_TRUE(fill.starts_with("F ")) << fill;
    const std::vector<unsigned long> range = Numbers(fill);
    ASSERT_EQ(range.size(), 3u) << fill;
    // The end of an F range belongs to it, so 0 to 7FFF is 0x8000 bytes. A reversed range must
    // stop the test here, since the unsigned difference below would wrap.
    ASSERT_LE(range[0], range[1]) << fill;
    EXPECT_LE(range[1] - range[0] + 1, 0x8000u) << "a range the old generation refuses: " << fill;
    for (unsigned long at = range[0]; at <= range[1]; ++at) memory[at] = static_cast<int>(range[2]);
  }
  size_t expected_offset = 0;
  for (const send::Block& block : commands.blocks) {
    EXPECT_EQ(block.offset, expected_offset);
    EXPECT_EQ(block.length, std::min(kBlockBytes, window.bytes.size() - block.offset));
    expected_offset += block.length;
    for (const send::Row& row : block.rows) {
      EXPECT_LE(row.command.size(), window.longest_line) << row.command;
      ASSERT_TRUE(row.command.starts_with("E ")) << row.command;
      const std::vector<unsigned long> numbers = Numbers(row.command);
      // The offset comes first, so a row of 16 bytes reads back as 17 numbers.
      ASSERT_EQ(numbers.size(), row.length + 1) << row.command;
      EXPECT_EQ(numbers[0], row.offset) << row.command;
      EXPECT_GE(row.offset, block.offset) << row.command;
      EXPECT_LE(row.offset + row.length, block.offset + block.length) << "a row crosses its block: " << row.command;
      for (size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_LE(numbers[i], 0xFFu) << row.command;
        memory[row.offset + i - 1] = static_cast<int>(numbers[i]);
      }
    }
  }
  EXPECT_EQ(expected_offset, window.bytes.size());
  for (size_t at = 0; at < window.bytes.size(); ++at) {
    // The cast keeps a byte such as 0xFF from becoming -1 where char is signed. An offset that no
    // command reached still holds kUnset and matches no byte.
    ASSERT_EQ(memory[at], static_cast<unsigned char>(window.bytes[at])) << "at " << std::hex << at;
  }
}

const Window kWindows[] = {
    {"one_byte_old", "\x7F", 79},
    {"a_full_window_of_random_bytes_old", testing_support::RandomBytes(0x10000, 1), 79},
    {"a_full_window_of_random_bytes_free", testing_support::RandomBytes(0x10000, 1), 253},
    {"all_zeros", std::string(0x10000, '\0'), 79},
    {"a_last_window_of_odd_size", testing_support::RandomBytes(0x10000 - 0x100 + 3, 2), 253},
    // Three zeros stay in the rows, four are left to the F.
    {"runs_of_three_zeros", ZeroRuns(0x3000, 3), 79},
    {"runs_of_four_zeros", ZeroRuns(0x3000, 4), 79},
    {"runs_across_blocks", ZeroRuns(0x5000, 700), 253},
};

INSTANTIATE_TEST_SUITE_P(Windows, RowsOfAWindow, testing::ValuesIn(kWindows),
                         [](const auto& info) { return info.param.label; });

// Runs of 64 in every 192 bytes zero about a third of the window, so rows that leave them out
// carry about two thirds, under the bound of three quarters. The 1 added per row counts its line
// end; the F commands are not counted.
TEST(RowsOfAWindowCost, ZerosSentAsAFillCostFewerCharacters) {
  size_t with_runs = 0;
  size_t without = 0;
  for (const auto& block : CommandsForWindow(ZeroRuns(0x10000, 64), 253).blocks) {
    for (const auto& row : block.rows) with_runs += row.command.size() + 1;
  }
  for (const auto& block : CommandsForWindow(testing_support::RandomBytes(0x10000, 5), 253).blocks) {
    for (const auto& row : block.rows) without += row.command.size() + 1;
  }
  EXPECT_LT(with_runs, without * 3 / 4);
}

}  // namespace
