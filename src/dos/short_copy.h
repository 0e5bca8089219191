// Copies of a line's length, a few dozen bytes: two overlapping moves of a
// fixed size, which the compiler makes a handful of instructions, where a
// call to memcpy would cost more than the copy.
#pragma once

#include <cstddef>
#include <cstring>

namespace dos {

inline void CopyShort(void* to, const void* from, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (count >= 32 && count <= 64) {
    std::memcpy(out, in, 32);
    std::memcpy(out + count - 32, in + count - 32, 32);
  } else if (count >= 16 && count < 32) {
    std::memcpy(out, in, 16);
    std::memcpy(out + count - 16, in + count - 16, 16);
  } else if (count >= 8 && count < 16) {
    std::memcpy(out, in, 8);
    std::memcpy(out + count - 8, in + count - 8, 8);
  } else if (count != 0) {
    std::memcpy(out, in, count);
  }
}

}  // namespace dos
