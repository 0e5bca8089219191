// Serial ports set up for the COM devices.
#include "dos/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/descriptors.h"
#include "plumbing/terminal_modes.h"

namespace dos {
namespace {


// Opens a serial device and puts its line into raw mode with the requested speed, data bits,
// parity and stop bits. OpenSerialDescriptor reads the new descriptor's termios, ApplySettings
// rewrites it in memory with the help of the two lookup functions, and SetTerminalMode puts it
// into force. A failure after the open closes the descriptor again. Speeds outside the table
// become 9600 baud and other data-bit counts become 8, without an error.
speed_t SpeedConstant(uint32_t speed) {
  switch (speed) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
  }
}

tcflag_t DataBitsFlag(uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

void ApplySettings(const SerialSettings& settings, struct termios& line) {
  cfmakeraw(&line);
  // cfmakeraw leaves CS8 set, so the size bits are cleared before the chosen size is ORed in; CS7
  // over CS8 would still be CS8.
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  line.c_cflag |= CLOCAL | CREAD | DataBitsFlag(settings.data_bits);
  switch (settings.parity) {
    case 'E': line.c_cflag |= PARENB; break;
    case 'O': line.c_cflag |= PARENB | PARODD; break;
    case 'M': line.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': line.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // Linux has no 1.5 stop bits; the UART sends 1.5 for two at five data bits.
  if (settings.stop_halves > 2) line.c_cflag |= CSTOPB;
  cfsetispeed(&line, SpeedConstant(settings.speed));
  cfsetospeed(&line, SpeedConstant(settings.speed));
  // SerialPortFile waits for input in slices; a read after the wait ends
  // after the silence too.
  line.c_cc[VMIN] = 0;
  // VTIME counts tenths of a second: 5000 / 100 = 50, within the 255 that a cc_t holds.
  line.c_cc[VTIME] = kSerialSilenceMs / 100;
}

}  // namespace

DosReport OpenSerialDescriptor(const std::string& path, const SerialSettings& settings, int& fd) {
  fd = OpenDescriptor(path.c_str(), O_RDWR);
  if (fd < 0) return ReportForErrno(errno, FailedCall::kOpen, false);
  struct termios line {};
  if (tcgetattr(fd, &line) != 0) {
    // Saved first, as close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return ReportForErrno(error, FailedCall::kOpen, false);
  }
  ApplySettings(settings, line);
  if (!plumbing::SetTerminalMode(fd, line)) {
    const int error = errno;
    plumbing::PutBackTerminalMode(fd);
    ::close(fd);
    return ReportForErrno(error, FailedCall::kOpen, false);
  }
  return {Status::Ok()};
}

}  // namespace dos
