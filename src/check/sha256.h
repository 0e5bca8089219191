// SHA-256 (FIPS 180-4), for the digest the report gives of each file DEBUG
// writes, so that a user can compare it with a digest taken elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace check {

class Sha256 {
 public:
  Sha256();
  // Adds bytes to the message; may be called any number of times.
  void Update(std::string_view bytes);
  // The digest of everything added. The object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void CompressBlock(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pending_size_ = 0;
  uint64_t message_bytes_ = 0;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace check
