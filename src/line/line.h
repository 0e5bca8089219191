// The serial line to DEBUG: a terminal device (a serial port, a USB serial
// adapter, a pseudo-terminal) set raw, 8 data bits, no parity, one stop bit,
// at a speed; or a TCP connection to an emulator's serial port, made to it
// (tcp:HOST:PORT) or taken from it (tcp-listen:PORT, on 127.0.0.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace line {

struct LineSettings {
  uint32_t baud = 9600;
  bool rtscts = false;  // hardware flow control
};

// Whether `baud` is a speed a terminal device can be set to.
bool IsKnownBaud(uint32_t baud);
// The speed of --baud: a number of IsKnownBaud; nullopt for any other text.
std::optional<uint32_t> ParseBaud(const std::string& text);
// The message for a --baud that ParseBaud refused.
std::string BaudRefused(const std::string& text);

class Line {
 public:
  // The line LINE names, or null with `error` saying why. A terminal's own
  // settings are put back when the line goes, and by the program's end on a
  // signal (plumbing/terminal_modes.h).
  static std::unique_ptr<Line> Open(const std::string& spec, const LineSettings& settings, std::string& error);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // What a read found: bytes, nothing within the wait, the line's end, or a failure.
  struct Got {
    size_t count = 0;
    bool closed = false;
    int error = 0;
  };
  // Up to `most` bytes, waiting at most `wait_ms` for the first.
  Got Read(char* into, size_t most, int wait_ms);
  // 0, or the errno of a failed write.
  int Write(std::string_view bytes);

  const std::string& name() const { return name_; }

 private:
  Line(int fd, bool terminal, std::string name) : fd_(fd), terminal_(terminal), name_(std::move(name)) {}

  int fd_;
  bool terminal_;
  std::string name_;
};

}  // namespace line
