// The console's way out: the screen, and the bytes for the standard output
// gathered into large writes where it is no terminal. Every other transfer
// that may wait on the user, or that shares the standard output, has the
// console's gathered bytes go out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "dos/console_writer.h"
#include "dos/terminal.h"

namespace dos {

class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Whether the standard output's bytes are gathered (it is no terminal).
  bool gathers() const { return gathers_; }
  // 0, or the errno of a failed write of what was gathered before. Inline
  // where the bytes fit, as every console line comes here.
  int Gather(const uint8_t* bytes, size_t count) {
    if (length_ + count > kGatheredBytes || !gathered_) return GatherInParts(bytes, count);
    std::memcpy(gathered_.get() + length_, bytes, count);
    length_ += count;
    return 0;
  }
  // Everything gathered for the standard output and the screen, written; 0
  // or the errno of the standard output's failed write.
  int Flush();

  ConsoleWriter& writer() { return writer_; }
  Terminal& terminal() { return terminal_; }

 private:
  // As small as keeps the writes few: fresh pages cost more here than a few
  // more writes (bench/README.md, "fewer fresh pages for a small InFile").
  static constexpr size_t kGatheredBytes = 16384;

  int GatherInParts(const uint8_t* bytes, size_t count);

  ConsoleWriter writer_;
  Terminal terminal_;
  bool gathers_ = false;
  // Left unfilled: its pages are touched only as far as the console goes.
  std::unique_ptr<uint8_t[]> gathered_;
  size_t length_ = 0;
};

}  // namespace dos
