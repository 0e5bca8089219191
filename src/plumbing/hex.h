// Hexadecimal as these programs write it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plumbing {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The most digits PutHex writes.
inline constexpr size_t kMostHexDigits = 16;

// Upper case without leading zeros ("0" for zero), written from `at`; where
// it ends.
char* PutHex(char* at, uint64_t value);
std::string Hex(uint64_t value);
// Each byte as two lower-case digits, as a digest is written.
std::string LowerHexBytes(std::span<const uint8_t> bytes);

}  // namespace plumbing
