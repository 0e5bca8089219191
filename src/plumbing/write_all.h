// Writing a buffer whole: the one loop the programs write with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plumbing {

struct Written {
  size_t count = 0;  // the bytes the descriptor took
  int error = 0;     // 0 when it took them all, else why it took no more
};

// What a descriptor that would block (O_NONBLOCK) makes of the write: it
// fails with EAGAIN, or the write waits until the descriptor takes more.
enum class WhenBlocked : uint8_t { kFail, kWait };

// Whether a write cut by a signal, or waiting on a descriptor, is to stop
// there; null for a write that never stops.
using StopCheck = bool (*)();

// Writes all of `bytes`, again after a partial write and after a signal.
// Stops at the first failure (ENOSPC on a full disk, say, and ENOSPC too
// where the descriptor takes nothing), and with EINTR or EAGAIN where `stop`
// says so at a signal or a wait.
Written WriteAll(int fd, std::string_view bytes, WhenBlocked blocked = WhenBlocked::kFail, StopCheck stop = nullptr);

}  // namespace plumbing
