// Opening the line, and reads that wait as long as they are told.
#include "line/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstring>

#include "plumbing/stop_signals.h"
#include "plumbing/terminal_modes.h"
#include "plumbing/write_all.h"

namespace line {
namespace {

constexpr std::string_view kConnectTo = "tcp:";
constexpr std::string_view kListenOn = "tcp-listen:";
// A wait looks at a noted signal at least this often.
constexpr int kWaitSliceMs = 100;

struct Speed {
  uint32_t baud;
  speed_t constant;
};
constexpr Speed kSpeeds[] = {{300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
                             {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                             {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
                             {921600, B921600}};

speed_t SpeedConstant(uint32_t baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return speed.constant;
  }
  return B9600;
}

std::string Failure(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// tcp:HOST:PORT.
int Connect(std::string_view where, std::string& error) {
  const size_t colon = where.rfind(':');
  uint16_t port = 0;
  if (colon == std::string_view::npos || !ParsePort(where.substr(colon + 1), port)) {
    error = "tcp:HOST:PORT needs a port from 1 to 65535";
    return -1;
  }
  const std::string host(where.substr(0, colon));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    error = host + ": " + gai_strerror(failed);
    return -1;
  }
  int fd = -1;
  int last_error = ECONNREFUSED;
  for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
    fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd >= 0 && connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
      last_error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = Failure(std::string(kConnectTo) + std::string(where), last_error);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

// tcp-listen:PORT: one connection taken on 127.0.0.1, waited for until a
// signal is noted.
int Listen(std::string_view where, std::string& error) {
  uint16_t port = 0;
  if (!ParsePort(where, port)) {
    error = "tcp-listen:PORT needs a port from 1 to 65535";
    return -1;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    error = Failure("socket", errno);
    return -1;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    error = Failure(std::string(kListenOn) + std::string(where), errno);
    close(listener);
    return -1;
  }
  int fd = -1;
  pollfd wait{listener, POLLIN, 0};
  while (fd < 0 && plumbing::NotedSignal() == 0) {
    if (poll(&wait, 1, kWaitSliceMs) > 0) fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  close(listener);
  if (fd < 0) {
    error = "no connection came on " + std::string(kListenOn) + std::string(where);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

// A terminal device, raw, 8N1, at the speed.
int OpenTerminal(const std::string& path, const LineSettings& settings, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Failure(path, errno);
    return -1;
  }
  struct termios mode {};
  if (tcgetattr(fd, &mode) != 0) {
    error = path + ": not a serial device or terminal";
    close(fd);
    return -1;
  }
  cfmakeraw(&mode);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  if (settings.rtscts) mode.c_cflag |= CRTSCTS;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, SpeedConstant(settings.baud));
  cfsetospeed(&mode, SpeedConstant(settings.baud));
  if (!plumbing::SetTerminalMode(fd, mode)) {
    error = Failure(path, errno);
    plumbing::PutBackTerminalMode(fd);
    close(fd);
    return -1;
  }
  // Reads and writes wait; a read's wait is polled.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool IsKnownBaud(uint32_t baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return true;
  }
  return false;
}

std::optional<uint32_t> ParseBaud(const std::string& text) {
  uint32_t baud = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), baud);
  if (problem != std::errc() || end != text.data() + text.size() || !IsKnownBaud(baud)) return std::nullopt;
  return baud;
}

std::string BaudRefused(const std::string& text) {
  std::string known;
  for (const Speed& speed : kSpeeds) {
    if (!known.empty()) known += ", ";
    known += std::to_string(speed.baud);
  }
  return "--baud '" + text + "' is no speed a serial line takes (" + known + ")";
}

std::unique_ptr<Line> Line::Open(const std::string& spec, const LineSettings& settings, std::string& error) {
  const std::string_view text = spec;
  int fd = -1;
  bool terminal = false;
  if (text.starts_with(kConnectTo)) {
    fd = Connect(text.substr(kConnectTo.size()), error);
  } else if (text.starts_with(kListenOn)) {
    fd = Listen(text.substr(kListenOn.size()), error);
  } else {
    fd = OpenTerminal(spec, settings, error);
    terminal = true;
  }
  if (fd < 0) return nullptr;
  return std::unique_ptr<Line>(new Line(fd, terminal, spec));
}

Line::~Line() {
  if (terminal_) {
    tcdrain(fd_);
    plumbing::PutBackTerminalMode(fd_);
  }
  close(fd_);
}

// A signal does not cut the wait short: the program finishes the command in
// progress before it stops.
Line::Got Line::Read(char* into, size_t most, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  pollfd wait{fd_, POLLIN, 0};
  int ready = 0;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    ready = poll(&wait, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) return {0, false, errno};
  if (ready == 0) return {};
  const ssize_t got = read(fd_, into, most);
  // A pseudo-terminal whose other side has closed reads EIO.
  if (got < 0 && errno == EIO) return {0, true, 0};
  if (got < 0) return errno == EINTR || errno == EAGAIN ? Got{} : Got{0, false, errno};
  if (got == 0) return {0, true, 0};
  return {static_cast<size_t>(got), false, 0};
}

int Line::Write(std::string_view bytes) { return plumbing::WriteAll(fd_, bytes, plumbing::WhenBlocked::kWait).error; }

}  // namespace line
