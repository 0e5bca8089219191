// Hexadecimal as the program writes it: digits in upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hexscrib {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// At least `width` digits, leading zeros filling them; "0" for zero at width 1.
std::string HexText(uint32_t value, size_t width = 1);

}  // namespace hexscrib
