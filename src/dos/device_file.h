// Anything that is no plain file: a terminal, a serial port, a printer, a
// FIFO or pipe, the standard handles, the standard output's own file. Such
// a transfer may wait on the user or share the standard output, so the
// console's gathered bytes go out first; a read of the keyboard's terminal
// takes first what was typed ahead of the cursor report; a wait is cut short
// by the break key and by an ending signal.
#pragma once

#include <cstdint>

#include "dos/console.h"
#include "dos/errno_codes.h"
#include "dos/host_file.h"
#include "dos/input_tally.h"
#include "dos/serial_port.h"
#include "dos/waits.h"

namespace dos {

class DeviceFile : public HostFile {
 public:
  DeviceFile(int fd, Console& console, InputTally& tally) : HostFile(fd), console_(console), tally_(tally) {}
  // A terminal in raw transfer goes back as the user had it.
  ~DeviceFile() override;

  Transfer Read(uint8_t* buffer, uint16_t count) override;
  Transfer Write(const uint8_t* buffer, uint16_t count) override;
  bool raw() const override { return raw_; }
  // A terminal's raw transfer, entered or left (SetDeviceInfo's raw bit).
  DosReport SetRaw(bool raw);

 protected:
  // Until input can be read; a device whose input ends after a silence says
  // when it has ended.
  virtual Waited WaitForInput();
  Console& console() { return console_; }
  void NoteRaw() { raw_ = true; }

 private:
  Console& console_;
  InputTally& tally_;
  bool raw_ = false;
};

// A COM port, set up raw by the program: its input ends after a stretch of
// silence, as DOS's serial input times out.
class SerialPortFile final : public DeviceFile {
 public:
  SerialPortFile(int fd, Console& console, InputTally& tally) : DeviceFile(fd, console, tally) { NoteRaw(); }

 protected:
  Waited WaitForInput() override;
};

// The standard output where it is no terminal: the console's lines are
// gathered into large writes (console.h).
class GatheredOutputFile final : public DeviceFile {
 public:
  using DeviceFile::DeviceFile;

  Transfer Write(const uint8_t* buffer, uint16_t count) override;
};

}  // namespace dos
