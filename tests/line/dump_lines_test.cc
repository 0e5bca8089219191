// D's lines as both generations print them, taken from the real DEBUGs.
#include "line/dump_lines.h"

#include <gtest/gtest.h>

#include "line/registers.h"

namespace {

using line::ParseDump;

// One reply of D and what ParseDump must make of it. `first_offset` is the address of the first
// byte shown, which may lie past the address that starts the line: 0050 against 5C in the first
// case. `values` holds one char for each byte, in address order across the lines.
struct Dump {
  std::string label;
  std::string reply;
  uint16_t segment;
  uint16_t first_offset;
  std::string values;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the object's
// raw bytes.
void PrintTo(const Dump& dump, std::ostream* os) { *os << dump.label; }

// A value of 00 needs the constructor that takes a length, since one from a bare literal would
// stop at the NUL. The mid-line cases expect 12 bytes: 4 from 5C to 5F, then 8 from 60.
const Dump kDumps[] = {
    // The free generation starts each line at a multiple of 16 and leaves
    // blanks, and its '-', before the first byte asked for.
    {"free_from_mid_line",
     "0619:0050                         -            00 20 20 20             .   \r\n"
     "0619:0060  20 20 20 20 20 20 20 20-                                \r\n",
     0x0619, 0x5C, std::string("\x00", 1) + std::string(11, ' ')},
    // The old one starts the line at that byte.
    {"old_from_mid_line",
     "0377:005C  00 20 20 20                                       .   \r\n"
     "0377:0060  20 20 20 20 20 20 20 20                                   \r\n",
     0x0377, 0x5C, std::string("\x00", 1) + std::string(11, ' ')},
    // The text column holds '-' (2Dh) in both.
    {"free_dashes",
     "0619:0000  2D 2D 2D 2D 2D 2D 2D 2D-2D 2D 2D 2D 2D 2D 2D 2D ----------------\r\n"
     "0619:0010  2D 2D 2D               -                        ---\r\n",
     0x0619, 0, std::string(19, '-')},
    {"old_dashes",
     "0377:0000  2D 2D 2D 2D 2D 2D 2D 2D-2D 2D 2D 2D 2D 2D 2D 2D   ----------------\r\n"
     "0377:0010  2D 2D 2D                                          ---\r\n",
     0x0377, 0, std::string(19, '-')},
    {"free_short", "0619:0000  01 02 0A 0B FF 01 01 01-                        ........\r\n", 0x0619, 0,
     "\x01\x02\x0A\x0B\xFF\x01\x01\x01"},
};

class DumpLines : public testing::TestWithParam<Dump> {};

TEST_P(DumpLines, GiveEachByteItsAddress) {
  const Dump& dump = GetParam();
  const auto bytes = ParseDump(dump.reply);
  ASSERT_TRUE(bytes.has_value());
  // Fatal on a mismatch, because the loop indexes `values` by the parsed size.
  ASSERT_EQ(bytes->size(), dump.values.size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    EXPECT_EQ((*bytes)[i].segment, dump.segment);
    // Offsets run on across the line break: in the mid-line cases byte 4 is 5C + 4 = 60, the first
    // of the second line.
    EXPECT_EQ((*bytes)[i].offset, dump.first_offset + i) << i;
    // Where char is signed, FF would compare as -1 without the cast.
    EXPECT_EQ((*bytes)[i].value, static_cast<uint8_t>(dump.values[i])) << i;
  }
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BothGenerations, DumpLines, testing::ValuesIn(kDumps),
                         [](const auto& info) { return info.param.label; });

TEST(DumpLinesTest, WhatIsNoDumpIsRefused) {
  // In turn: an error message, a digit that is not hex, an offset of three digits, one blank after
  // the address instead of two, and two bytes run together.
  for (const std::string reply : {"    ^ Error\r\n", "0619:0000  0G 01\r\n", "0619:000  01 02\r\n",
                                  "0619:0000 01 02\r\n", "0619:0000  0102\r\n"}) {
    EXPECT_FALSE(ParseDump(reply).has_value()) << reply;
  }
}

TEST(RegistersTest, AreReadFromBothGenerationsLayouts) {
  // One blank between registers here, two in the old layout. The last line names DS again, but
  // with a colon; the value expected is the one after "DS=".
  const std::string free_reply =
      "AX=0000 BX=0001 CX=86A0 DX=0000 SP=FFFE BP=0000 SI=0000 DI=0000\r\n"
      "DS=0619 ES=0619 SS=0619 CS=0619 IP=0100 NV UP EI PL NZ NA PO NC\r\n"
      "0619:0100 0000          ADD     [BX+SI],AL                 DS:0001=20";
  const std::string old_reply =
      "AX=0000  BX=0001  CX=86A0  DX=0000  SP=CFEE  BP=0000  SI=0000  DI=0000\r\n"
      "DS=0377  ES=0377  SS=0377  CS=0377  IP=0100   NV UP DI PL NZ NA PO NC\r\n"
      "0377:0100 0000          ADD     [BX+SI],AL                 DS:0001=20";
  const auto free_registers = line::ParseRegisters(free_reply);
  const auto old_registers = line::ParseRegisters(old_reply);
  // Both must hold a value before they are dereferenced below.
  ASSERT_TRUE(free_registers && old_registers);
  EXPECT_EQ(free_registers->cx, 0x86A0);
  EXPECT_EQ(free_registers->cs, 0x0619);
  EXPECT_EQ(old_registers->sp, 0xCFEE);
  EXPECT_EQ(old_registers->ds, 0x0377);
  // A bad digit in BX yields no registers at all, not the AX read before it.
  EXPECT_FALSE(line::ParseRegisters("AX=0000 BX=00G1").has_value());
}

}  // namespace
