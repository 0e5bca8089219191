// FILE read whole: DOS memory holds less than a megabyte, so a file is read
// up to one byte past that and no further.
#pragma once

#include <cstddef>
#include <string>

namespace send {

// More than DOS memory can ever hold (the 8086 addresses one megabyte).
inline constexpr size_t kMostBytes = 0x100000;

struct FileBytes {
  std::string bytes;  // more than kMostBytes only when the file is larger
  int error = 0;      // the errno of a failed open or read
};

// `path` "-" is standard input.
FileBytes ReadFileBytes(const std::string& path);

}  // namespace send
