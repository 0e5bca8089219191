// SHA-256 against the FIPS 180-4 example messages, and across the lengths
// where the padding takes one more block.
#include "check/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using check::Sha256;
using check::Sha256Hex;

// Checks the SHA-256 code from two sides that must agree. The parameterized suite hashes a whole
// message in one call and compares the hex text with a fixed digest, taking its rows from two
// lists: standard messages and lengths around the padding limits. The last test feeds an
// incremental hasher the million-byte message of the first list in uneven pieces, then spells the
// raw digest as hex itself, so it does not depend on the one-call helper. A fault in buffering
// between updates therefore shows there even when the one-call rows pass.
struct Vector {
  const char* label;
  std::string message;
  const char* digest;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Vector.
// Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const Vector& vector, std::ostream* os) { *os << vector.label; }

// Bytes (7i + 3) mod 256, so that every length has bytes of every kind.
std::string Counting(size_t length) {
  std::string bytes;
  // The bytes run 3, 10, 17 and so on; i = 36 gives 255 and i = 37 wraps to 6. As 7 is odd, no
  // value repeats within 256 bytes, so swapped or misplaced bytes change the message.
  for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) % 256));
  return bytes;
}

class Sha256Vectors : public testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, GiveTheirDigest) { EXPECT_EQ(Sha256Hex(GetParam().message), GetParam().digest); }

// The last argument turns labels into test names, so a label must be unique in its list and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Standard, Sha256Vectors,
    testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"TwoBlocks896Bits",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
               "mnopqrstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<Vector>& info) { return std::string(info.param.label); });

// 55 bytes leave room for the length in the block; 56 do not.
INSTANTIATE_TEST_SUITE_P(
    PaddingEdges, Sha256Vectors,
    testing::Values(
        Vector{"Bytes55", Counting(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        Vector{"Bytes56", Counting(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        Vector{"Bytes63", Counting(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        Vector{"Bytes64", Counting(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        Vector{"Bytes65", Counting(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        Vector{"Bytes119", Counting(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        Vector{"Bytes120", Counting(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"}),
    [](const testing::TestParamInfo<Vector>& info) { return std::string(info.param.label); });

// Pieces that straddle block boundaries in every way give the digest of the
// whole message.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string message(1000000, 'a');
  Sha256 hash;
  size_t taken = 0;
  // Sizes go 1, 2, up to 131, then back to 1. One round takes 8646 bytes, which is 6 more than a
  // multiple of 64, so the next round meets the block boundaries at shifted places.
  for (size_t piece = 1; taken < message.size(); piece = piece % 131 + 1) {
    // The last piece is cut to what is left: after 115 full rounds and sizes 1 to 106, the next
    // size is 107 but only 39 bytes remain.
    const size_t size = std::min(piece, message.size() - taken);
    hash.Update(std::string_view(message).substr(taken, size));
    taken += size;
  }
  std::string hex;
  for (const uint8_t byte : hash.Finish()) {
    // The high half goes first, so the byte 0xcd becomes "cd".
    hex.push_back("0123456789abcdef"[byte >> 4]);
    hex.push_back("0123456789abcdef"[byte & 0xF]);
  }
  EXPECT_EQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
