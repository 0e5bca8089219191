#include "plumbing/hex.h"

namespace plumbing {

char* PutHex(char* at, uint64_t value) {
  size_t digits = 1;
  while (digits < kMostHexDigits && value >> (4 * digits) != 0) ++digits;
  for (size_t i = digits; i-- > 0;) *at++ = kHexDigits[(value >> (4 * i)) & 0x0F];
  return at;
}

std::string Hex(uint64_t value) {
  char digits[kMostHexDigits];
  return std::string(digits, PutHex(digits, value));
}

std::string LowerHexBytes(std::span<const uint8_t> bytes) {
  static constexpr std::string_view kLowerDigits = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    text.push_back(kLowerDigits[byte >> 4]);
    text.push_back(kLowerDigits[byte & 0xF]);
  }
  return text;
}

}  // namespace plumbing
