// Waiting on a descriptor as the run waits: in slices, so that an ending
// signal noted just before the wait is seen within one.
#pragma once

#include <cstdint>

namespace dos {

// What cuts a wait short besides an ending signal: nothing else, a break
// request, or any signal that comes during the wait.
enum class WaitCut : uint8_t { kEndingSignal, kBreak, kAnySignal };

enum class Waited : uint8_t {
  kReady,     // the descriptor is ready, or poll failed (the transfer that follows reports it)
  kCut,       // cut short by a signal
  kTimedOut,  // `most_ms` went by
};

// Waits until fd is ready for `events` (POLLIN, POLLOUT), at most `most_ms`
// milliseconds, or without a limit for -1.
Waited WaitForDescriptor(int fd, short events, WaitCut cut, int most_ms = -1);

}  // namespace dos
