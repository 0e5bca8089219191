#include "dos/host_file.h"

#include <cerrno>
#include <string_view>

#include "dos/signals.h"
#include "plumbing/write_all.h"

namespace dos {

bool IsShortWrite(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

Transfer WriteAsDos(int fd, const uint8_t* buffer, uint16_t count) {
  const plumbing::Written written =
      plumbing::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(buffer), count),
                         plumbing::WhenBlocked::kFail, EndingSignalNoted);
  if (written.error == 0 || IsShortWrite(written.error)) return Transfer::Done(static_cast<uint16_t>(written.count));
  // A device that waits (a FIFO's reader that reads nothing) is left when an
  // ending signal comes.
  if ((written.error == EINTR || written.error == EAGAIN) && EndingSignalNoted()) return Transfer::Break();
  return Transfer::Failed(written.error);
}

}  // namespace dos
