/*
 * Collects standard output bytes in a buffer of fixed size, allocated on first use, and hands them
 * to the writer the terminal shares when more come than fit or a flush is asked for.
 */
#include "dos/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dos {

Console::Console() : terminal_(ConventionsFromEnvironment(), writer_), gathers_(!isatty(STDOUT_FILENO)) {}

int Console::GatherInParts(const uint8_t* bytes, size_t count) {
  int error = 0;
  while (count > 0) {
    if (length_ == kGatheredBytes) {
      const int failed = Flush();
      // The first failure is the one reported; later bytes are still gathered.
      if (error == 0) error = failed;
    }
    if (!gathered_) gathered_ = std::make_unique_for_overwrite<uint8_t[]>(kGatheredBytes);
    const size_t n = std::min(count, kGatheredBytes - length_);
    std::memcpy(gathered_.get() + length_, bytes, n);
    length_ += n;
    bytes += n;
    count -= n;
  }
  return error;
}

int Console::Flush() {
  int error = 0;
  if (length_ > 0) {
    error = writer_.WriteWhole(STDOUT_FILENO,
                               std::string_view(reinterpret_cast<const char*>(gathered_.get()), length_));
    length_ = 0;
  }
  terminal_.Flush();
  return error;
}

}  // namespace dos
