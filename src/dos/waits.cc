#include "dos/waits.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "dos/signals.h"

namespace dos {
namespace {

// A wait looks for a signal noted just before it at least this often.
constexpr int kWaitSliceMs = 100;

}  // namespace

Waited WaitForDescriptor(int fd, short events, WaitCut cut, int most_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(most_ms, 0));
  struct pollfd wait {fd, events, 0};
  while (true) {
    if (EndingSignalNoted()) return Waited::kCut;
    if (cut == WaitCut::kBreak && BreakRequested()) return Waited::kCut;
    int slice = kWaitSliceMs;
    if (most_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Waited::kTimedOut;
      slice = static_cast<int>(std::min<long long>(slice, left.count()));
    }
    const int ready = poll(&wait, 1, slice);
    if (ready < 0 && errno == EINTR) {
      if (cut == WaitCut::kAnySignal) return Waited::kCut;
      continue;
    }
    if (ready != 0) return Waited::kReady;
  }
}

}  // namespace dos
