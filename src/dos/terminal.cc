// The terminal protocol: screen, cursor report, raw transfer and keys.
#include "dos/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "dos/cp437.h"
#include "dos/signals.h"

namespace dos {
namespace {

constexpr int kCursorReportTimeoutMs = 150;
constexpr int kDefaultColumns = 80;

constexpr std::string_view kLightGreyOnBlack = "\x1b[0;37;40m";
constexpr std::string_view kNormalColours = "\x1b[0m";
constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// Down one row, scrolling at the bottom (into the scrollback), then up one:
// the cursor keeps its place, but never stands on the last row.
constexpr std::string_view kKeepLastRowFree = "\x1b" "D" "\x1b[A";

}  // namespace

Terminal::~Terminal() { Restore(); }

int Terminal::KeyboardDescriptor() {
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (keyboard_descriptor_ == -2) {
    keyboard_descriptor_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  return keyboard_descriptor_;
}

int Terminal::ScreenDescriptor() {
  if (screen_descriptor_ == -2) {
    if (isatty(STDOUT_FILENO)) {
      screen_descriptor_ = STDOUT_FILENO;
    } else {
      screen_descriptor_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
  }
  return screen_descriptor_;
}

int Terminal::Columns() {
  const int fd = ScreenDescriptor();
  struct winsize size {};
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

int Terminal::CursorColumn() {
  const int in = KeyboardDescriptor();
  const int out = ScreenDescriptor();
  if (in < 0 || out < 0) return 0;
  struct termios original {};
  if (tcgetattr(in, &original) != 0) return 0;
  struct termios quiet = original;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(in, TCSANOW, &quiet);
  int column = 0;
  if (::write(out, kAskCursorPosition.data(), kAskCursorPosition.size()) ==
      static_cast<ssize_t>(kAskCursorPosition.size())) {
    std::string answer;
    struct pollfd wait {in, POLLIN, 0};
    while (answer.size() < 32 && poll(&wait, 1, kCursorReportTimeoutMs) > 0) {
      char ch = 0;
      if (::read(in, &ch, 1) != 1) break;
      answer.push_back(ch);
      if (ch == 'R') break;
    }
    const size_t open = answer.find("\x1b[");
    const size_t semicolon = answer.find(';', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && semicolon != std::string::npos && answer.back() == 'R') {
      column = std::atoi(answer.c_str() + semicolon + 1) - 1;
    }
  }
  tcsetattr(in, TCSANOW, &original);
  return std::max(column, 0);
}

void Terminal::Show(std::string_view cp437_text) {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) {
    screen_touched_ = true;
    pending_.append(kKeepLastRowFree);
  }
  if (!colour_on_) {
    colour_on_ = true;
    NoteColoursChanged(true);
    pending_.append(kLightGreyOnBlack);
  }
  for (const char ch : cp437_text) pending_.append(Cp437Glyph(static_cast<uint8_t>(ch)));
}

void Terminal::NextRow() {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) {
    screen_touched_ = true;
    pending_.append(kKeepLastRowFree);
  }
  // Rows scrolled in take the terminal's own background, not black.
  if (colour_on_) {
    colour_on_ = false;
    pending_.append(kNormalColours);
  }
  pending_.append("\r\n");
  pending_.append(kKeepLastRowFree);
  Flush();
}

void Terminal::Flush() {
  if (pending_.empty() || screen_descriptor_ < 0) return;
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t result =
        ::write(screen_descriptor_, pending_.data() + done, pending_.size() - done);
    if (result > 0) {
      done += static_cast<size_t>(result);
    } else if (result < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  pending_.clear();
}

void Terminal::FlushKeyboard() {
  const int fd = KeyboardDescriptor();
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

void Terminal::WaitForKey() {
  Flush();
  const int fd = KeyboardDescriptor();
  if (fd < 0) return;
  struct termios original {};
  if (tcgetattr(fd, &original) != 0) return;
  struct termios quiet = original;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &quiet);
  uint8_t key = 0;
  const ssize_t ignored = ::read(fd, &key, 1);
  (void)ignored;
  tcsetattr(fd, TCSANOW, &original);
}

DosReport Terminal::SetRawTransfer(int fd, bool raw) {
  if (!raw) {
    RestoreTerminalModes(fd);
    return {Status::Ok()};
  }
  struct termios settings {};
  if (tcgetattr(fd, &settings) != 0) return ReportForErrno(errno, FailedCall::kOther, true);
  SaveTerminalModes(fd, settings);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    return ReportForErrno(errno, FailedCall::kOther, true);
  }
  return {Status::Ok()};
}

void Terminal::Restore() {
  if (colour_on_) {
    colour_on_ = false;
    pending_.append(kNormalColours);
  }
  Flush();
  NoteColoursChanged(false);
  RestoreAllTerminalModes();
  if (keyboard_descriptor_ >= 0) ::close(keyboard_descriptor_);
  keyboard_descriptor_ = -2;
  if (screen_descriptor_ > STDOUT_FILENO) ::close(screen_descriptor_);
  screen_descriptor_ = -2;
}

}  // namespace dos
