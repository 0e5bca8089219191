#include "dos/console_writer.h"

#include <cerrno>

#include "dos/signals.h"
#include "plumbing/write_all.h"

namespace dos {

int ConsoleWriter::WriteWhole(int fd, std::string_view bytes) {
  if (cut_) return 0;
  const plumbing::Written written = plumbing::WriteAll(fd, bytes, plumbing::WhenBlocked::kWait, EndingSignalNoted);
  // Cut short by an ending signal: what the descriptor took stays.
  if (written.error == EINTR || written.error == EAGAIN) {
    cut_ = true;
    return 0;
  }
  return written.error;
}

}  // namespace dos
