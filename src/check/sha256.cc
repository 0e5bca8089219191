// SHA-256 over 64-byte blocks, with the padding of FIPS 180-4: a 1 bit, zeros,
// and the message length in bits as a big-endian 64-bit number.
#include "check/sha256.h"

#include "plumbing/hex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace check {
namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t ReadBigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

// Reads 64 bytes at `block` and changes nothing but state_, so Update can pass it either pending_
// or the caller's own bytes.
void Sha256::CompressBlock(const uint8_t* block) {
  std::array<uint32_t, 64> schedule{};
  for (size_t i = 0; i < 16; ++i) schedule[i] = ReadBigEndian(block + 4 * i);
  // Each later word is built from four earlier ones, the furthest 16 back, so the words must be
  // filled in ascending order. Sums wrap at 32 bits, as the algorithm requires.
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(schedule[i - 15], 7) ^ std::rotr(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
    const uint32_t s1 = std::rotr(schedule[i - 2], 17) ^ std::rotr(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
    schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (size_t i = 0; i < 64; ++i) {
    const uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choice = (e & f) ^ (~e & g);
    const uint32_t first = h + sum1 + choice + kRoundConstants[i] + schedule[i];
    const uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t second = sum0 + majority;
    // The shift runs from h down to a because each variable has to be read before it is
    // overwritten.
    h = g;
    g = f;
    f = e;
    e = d + first;
    d = c;
    c = b;
    b = a;
    a = first + second;
  }
  // Added to the state, not put in its place: a through h began as copies of it, and the sum
  // carries the earlier blocks into the result.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// Tops up a partly filled pending_ first, then compresses whole blocks straight from the input,
// then keeps the rest. With 60 bytes pending and 70 new ones, 4 complete the pending block, 64 are
// compressed in place and 2 are left pending.
void Sha256::Update(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  message_bytes_ += size;
  if (pending_size_ > 0) {
    const size_t taken = std::min(size, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, data, taken);
    pending_size_ += taken;
    data += taken;
    size -= taken;
    // The input is used up here. Going on would set pending_size_ to 0 and lose the bytes gathered
    // so far.
    if (pending_size_ < pending_.size()) return;
    CompressBlock(pending_.data());
    pending_size_ = 0;
  }
  for (; size >= 64; data += 64, size -= 64) CompressBlock(data);
  std::memcpy(pending_.data(), data, size);
  pending_size_ = size;
}

std::array<uint8_t, 32> Sha256::Finish() {
  // Taken before the padding goes through Update, which adds to message_bytes_ too.
  const uint64_t message_bits = message_bytes_ * 8;
  // The 1 bit, then zeros up to 56 bytes into a block, then the length.
  std::string padding(1, static_cast<char>(0x80));
  // With 3 bytes pending, 1 + 52 zeros + 8 length bytes fill the block to 64; with 56 pending the
  // length no longer fits, and 1 + 63 + 8 run on to 128, the end of a second block.
  padding.append((pending_size_ < 56 ? 55 : 119) - pending_size_, '\0');
  for (int shift = 56; shift >= 0; shift -= 8) padding.push_back(static_cast<char>(message_bits >> shift));
  Update(padding);
  std::array<uint8_t, 32> digest{};
  for (size_t i = 0; i < 8; ++i) {
    for (size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return plumbing::LowerHexBytes(hash.Finish());
}

}  // namespace check
