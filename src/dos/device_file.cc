/*
 * Moves bytes to and from descriptors that may wait. A read flushes the console, hands over
 * typed-ahead bytes if there are any, and otherwise waits through the virtual WaitForInput before
 * it reads. Derived classes replace the wait or the write and keep the rest. raw_ ties SetRaw to
 * the destructor, which needs the descriptor still open.
 */
#include "dos/device_file.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "dos/signals.h"

namespace dos {

DeviceFile::~DeviceFile() {
  if (raw_) console_.terminal().LeaveRawTransfer(fd());
}

Waited DeviceFile::WaitForInput() { return WaitForDescriptor(fd(), POLLIN, WaitCut::kBreak); }

// A FIFO's reader waits for a writer and for data, as a pipe's reader does.
Transfer DeviceFile::Read(uint8_t* buffer, uint16_t count) {
  tally_.NoteUnsized();
  console_.Flush();
  const size_t typed = console_.terminal().TakeTypedAhead(fd(), buffer, count);
  if (typed > 0) return Transfer::Done(static_cast<uint16_t>(typed));
  switch (WaitForInput()) {
    case Waited::kCut:
      return Transfer::Break();
    // A silence that runs out gives zero bytes, which reads as the end of input.
    case Waited::kTimedOut:
      return Transfer::Done(0);
    case Waited::kReady:
      break;
  }
  while (true) {
    const ssize_t got = ::read(fd(), buffer, count);
    if (got >= 0) return Transfer::Done(static_cast<uint16_t>(got));
    if (errno != EINTR) return Transfer::Failed(errno);
    if (BreakRequested()) return Transfer::Break();
  }
}

Transfer DeviceFile::Write(const uint8_t* buffer, uint16_t count) {
  console_.Flush();
  return WriteAsDos(fd(), buffer, count);
}

DosReport DeviceFile::SetRaw(bool raw) {
  if (raw == raw_) return {Status::Ok()};
  if (!raw) {
    raw_ = false;
    console_.terminal().LeaveRawTransfer(fd());
    return {Status::Ok()};
  }
  const DosReport entered = console_.terminal().EnterRawTransfer(fd());
  // raw_ follows the terminal: after a failed attempt it stays false and SetRaw can be tried
  // again.
  if (entered.status.ok()) raw_ = true;
  return entered;
}

Waited SerialPortFile::WaitForInput() {
  return WaitForDescriptor(fd(), POLLIN, WaitCut::kBreak, kSerialSilenceMs);
}

Transfer GatheredOutputFile::Write(const uint8_t* buffer, uint16_t count) {
  const int error = console().Gather(buffer, count);
  // A full disk counts as a complete write here, not a short one.
  if (error == 0 || IsShortWrite(error)) return Transfer::Done(count);
  return Transfer::Failed(error);
}

}  // namespace dos
