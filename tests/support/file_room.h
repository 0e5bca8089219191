// How much room a file holds on its file system past what its bytes need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testing_support {

// The bytes of room the file holds past the file system block that holds
// its last byte: room reserved ahead and never used. Read from the file's
// extents where the file system tells them (so that the blocks of its
// extent tree do not count), otherwise from its allocated blocks. Nothing
// when the file cannot be examined.
std::optional<int64_t> RoomPastEnd(const std::string& path);

}  // namespace testing_support
