/*
 * Peels hexadecimal digits off a number, lowest first.
 */
#include "channels/hex_text.h"

namespace hexscrib {

std::string HexText(uint32_t value, size_t width) {
  std::string digits;
  // Tested last, so zero yields a digit even at width 0.
  do {
    digits.insert(digits.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || digits.size() < width);
  return digits;
}

}  // namespace hexscrib
