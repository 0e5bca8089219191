// Writing a buffer whole: the one loop the programs write with.
#pragma once

#include <cstddef>
#include <string_view>

namespace plumbing {

struct Written {
  size_t count = 0;  // the bytes the descriptor took
  int error = 0;     // 0 when it took them all, else why it took no more
};

// Whether a write that has to wait (cut by a signal, or on a descriptor that
// would block) is to stop there; null for a write that never stops.
using StopCheck = bool (*)();

// Writes all of `bytes`, again after a signal and after a partial write,
// waiting on a descriptor that would block. Stops at the first failure
// (ENOSPC on a full disk, say), when the descriptor takes nothing (EIO), and
// when `stop` says so at a wait (EINTR or EAGAIN).
Written WriteAll(int fd, std::string_view bytes, StopCheck stop = nullptr);

}  // namespace plumbing
