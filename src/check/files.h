// Reading the script and the original whole, and creating the -o file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace check {

// A script of the most bytes DEBUG can hold is under 250 KiB, so anything
// past this is refused rather than held in memory.
inline constexpr size_t kLongestFileRead = size_t{64} << 20;

struct FileRead {
  bool ok = false;
  std::string bytes;
  std::string error;  // "NAME: why", when not ok
};

// "-" reads standard input.
FileRead ReadWholeFile(const std::string& path);

// Creates `path`, which must not exist (O_EXCL, and a link in its place is
// not followed), and writes `bytes` to it. Empty on success, else "NAME: why".
std::string CreateNewFile(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to the descriptor; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace check
