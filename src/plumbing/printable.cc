#include "plumbing/printable.h"

#include <cstdint>

#include "plumbing/hex.h"

namespace plumbing {

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(ch);
    } else {
      text += "\\x";
      text.push_back(kHexDigits[byte >> 4]);
      text.push_back(kHexDigits[byte & 0xF]);
    }
  }
  return text;
}

}  // namespace plumbing
