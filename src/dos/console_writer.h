// What the run writes to the standard output and the screen.
#pragma once

#include <string_view>

namespace dos {

// Each buffer written whole, waiting while the descriptor takes no more,
// but once an ending signal was noted only what it takes at once; after a
// write so cut short nothing more is written, so that what was written stays
// a beginning of the whole. That makes a flush safe at the end on a signal.
class ConsoleWriter {
 public:
  // 0, or the errno of a failed write; the rest of the bytes is then
  // dropped, as a failed write's bytes are.
  int WriteWhole(int fd, std::string_view bytes);

 private:
  bool cut_ = false;
};

}  // namespace dos
