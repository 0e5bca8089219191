#include "plumbing/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace plumbing {
namespace {

// A wait asks `stop` at least this often.
constexpr int kWaitSliceMs = 100;

bool Stops(StopCheck stop) { return stop != nullptr && stop(); }

// Whether the descriptor takes more before `stop` says to stop.
bool WaitUntilWritable(int fd, StopCheck stop) {
  pollfd wait{fd, POLLOUT, 0};
  while (true) {
    if (Stops(stop)) return false;
    const int ready = poll(&wait, 1, kWaitSliceMs);
    // A failed poll is left to the write that follows to report.
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
  }
}

}  // namespace

Written WriteAll(int fd, std::string_view bytes, WhenBlocked blocked, StopCheck stop) {
  Written written;
  while (written.count < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + written.count, bytes.size() - written.count);
    if (put > 0) {
      written.count += static_cast<size_t>(put);
      continue;
    }
    const int error = put < 0 ? errno : ENOSPC;
    if (error == EINTR && !Stops(stop)) continue;
    if (error == EAGAIN && blocked == WhenBlocked::kWait && WaitUntilWritable(fd, stop)) continue;
    written.error = error;
    break;
  }
  return written;
}

}  // namespace plumbing
