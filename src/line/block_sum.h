// The check of a block in DOS memory: a few bytes of 8086 code, entered with
// E and run with G, sum the block into two registers that DEBUG prints, and
// the same sums are made here. BX adds the bytes, DX adds BX after each
// byte, both modulo 65536: a changed byte changes BX, two bytes swapped
// change DX.
#pragma once

#include <cstdint>
#include <string_view>

namespace line {

struct BlockSum {
  uint16_t bytes = 0;    // BX
  uint16_t running = 0;  // DX
  bool operator==(const BlockSum&) const = default;
};

BlockSum SumOf(std::string_view block);

// CLD; XOR BX,BX; XOR DX,DX; XOR AX,AX; then for each of CX bytes at DS:SI:
// LODSB; ADD BX,AX; ADD DX,BX; LOOP; and a NOP to stop at. CX of 0 sums
// 65,536 bytes.
inline constexpr std::string_view kSumCode =
    "\xFC\x31\xDB\x31\xD2\x31\xC0\xAC\x01\xC3\x01\xDA\xE2\xF9\x90";
// The offset of the NOP, where G stops.
inline constexpr uint16_t kSumCodeStop = 0x0E;

}  // namespace line
