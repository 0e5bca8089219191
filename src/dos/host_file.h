// The Linux side of one open DOS handle, as a DOS emulator gives each open
// DOS file a host file object: each kind of file keeps what its transfers
// take (its buffering, its room, its waits). LinuxDos keeps the DOS rules
// over them: the handle table, the extended error, names, files made only
// where none is.
#pragma once

#include <cstdint>

namespace dos {

// What a read or a write did: the bytes it moved (fewer than asked at the
// end of a file, or on a full disk), or the errno of a failure, or a break.
struct Transfer {
  enum class Kind : uint8_t { kDone, kFailed, kBreak };
  Kind kind = Kind::kDone;
  uint16_t count = 0;
  int error = 0;

  static Transfer Done(uint16_t count) { return {Kind::kDone, count, 0}; }
  static Transfer Failed(int error) { return {Kind::kFailed, 0, error}; }
  static Transfer Break() { return {Kind::kBreak, 0, 0}; }
};

class HostFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  virtual ~HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int fd() const { return fd_; }

  virtual Transfer Read(uint8_t* buffer, uint16_t count) = 0;
  // `count` is not 0: a write of zero bytes is a cut (LinuxDos).
  virtual Transfer Write(const uint8_t* buffer, uint16_t count) = 0;
  // What the file holds back of earlier writes, written, before the file's
  // position means anything (a seek, a cut). 0 or the errno.
  virtual int WriteHeldBack() { return 0; }
  // At a close, and at the end for a file never closed: 0 or the errno of
  // what could not be written.
  virtual int Finish() { return WriteHeldBack(); }
  // A terminal in raw transfer, or a serial port, set up by the program.
  virtual bool raw() const { return false; }

 private:
  int fd_;
};

// A full disk or a file-size limit only takes bytes away, as a short write.
bool IsShortWrite(int error);

// A write as DOS writes: as much as the system takes; a full disk stops it
// short, an ending signal that cuts a wait is a break.
Transfer WriteAsDos(int fd, const uint8_t* buffer, uint16_t count);

}  // namespace dos
