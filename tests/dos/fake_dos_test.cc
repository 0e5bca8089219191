// The fake's read pattern: the sizes that its read requests follow in turn.
#include "dos/testing/fake_dos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(FakeDosReadPattern, ReadsTakeTheSizesInTurnWithinTheChunk) {
  dos::FakeDos fake;
  fake.AddFile("C:\\IN.TXT", std::string(20, 'x'));
  fake.SetReadPattern({3, 0, 9});
  fake.SetReadChunk(6);
  dos::Handle handle = 0;
  ASSERT_TRUE(fake.Open("C:\\IN.TXT", dos::Access::kRead, handle).ok());
  std::vector<uint16_t> sizes;
  uint8_t buffer[512];
  uint16_t got = 0;
  do {
    ASSERT_TRUE(fake.Read(handle, buffer, sizeof buffer, got).ok());
    sizes.push_back(got);
  } while (got != 0);
  // 0 counts as 1, 9 is cut to the chunk of 6, and the pattern starts again.
  EXPECT_EQ(sizes, (std::vector<uint16_t>{3, 1, 6, 3, 1, 6, 0}));
}

}  // namespace
