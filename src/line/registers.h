// DEBUG's registers as its R command and G show them: "AX=0003 BX=0006 ...".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace line {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, sp = 0, bp = 0, si = 0, di = 0;
  uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0;
};

// The registers of a reply of R or G; nullopt when one of them is missing or
// not four hex digits.
std::optional<Registers> ParseRegisters(std::string_view reply);

// A hex number of one to four digits, as DEBUG shows and takes them.
std::optional<uint16_t> ParseHexWord(std::string_view text);

}  // namespace line
