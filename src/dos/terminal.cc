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
#include "dos/waits.h"
#include "plumbing/terminal_modes.h"

namespace dos {
namespace {

// Drives the Linux terminal that serves as screen and keyboard. Show and NextRow gather text and
// escape sequences in pending_, and Flush hands them to the writer; the first of them to run takes
// the screen over. CursorColumn and WaitForKey borrow the terminal mode: they read the current
// one, set a quiet one and put the former back. Bytes that CursorColumn reads beside the
// terminal's answer go to typed_ahead_, which TakeTypedAhead and WaitForKey use up. Restore writes
// what is left, puts the modes back and forgets the descriptors.
constexpr int kCursorReportTimeoutMs = 150;
constexpr size_t kLongestCursorReport = 32;
constexpr int kDefaultColumns = 80;

constexpr std::string_view kLightGreyOnBlack = "\x1b[0;37;40m";
constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// Down one row, scrolling at the bottom (into the scrollback), then up one:
// the cursor keeps its place, but never stands on the last row.
constexpr std::string_view kKeepLastRowFree = "\x1b" "D" "\x1b[A";

using plumbing::CharacterDeviceOf;
using plumbing::RunTerminalMode;
using plumbing::SetTerminalMode;
using plumbing::UserTerminalMode;

// Compares the devices, not the descriptor numbers, since one terminal can be open under several.
// A failed lookup of either counts as different.
bool SameTerminal(int a, int b) {
  dev_t first = 0;
  dev_t second = 0;
  return CharacterDeviceOf(a, first) && CharacterDeviceOf(b, second) && first == second;
}

// One to four digits, from 1.
std::optional<int> ReportNumber(std::string_view digits) {
  // Four digits keep the value at 9999 or less, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value < 1) return std::nullopt;
  return value;
}

// No line editing and no echo; a read returns once `least` bytes are there.
struct termios Quiet(const struct termios& from, cc_t least) {
  struct termios quiet = from;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With 0 a read returns at once even when nothing is there; with 1 it waits for a byte. ISIG is
  // left as it was, so this mode does not itself turn off the interrupt key.
  quiet.c_cc[VMIN] = least;
  quiet.c_cc[VTIME] = 0;
  return quiet;
}

}  // namespace

std::optional<int> CursorReportColumn(std::string_view answer) {
  if (answer.size() < 6 || answer.substr(0, 2) != "\x1b[" || answer.back() != 'R') {
    return std::nullopt;
  }
  // Drops the two leading characters and the R: ESC[12;40R has 8 characters, so 5 are taken,
  // "12;40", and the result is 39. A second semicolon lands in the column part and fails the digit
  // check.
  const std::string_view numbers = answer.substr(2, answer.size() - 3);
  const size_t semicolon = numbers.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  if (!ReportNumber(numbers.substr(0, semicolon))) return std::nullopt;
  const std::optional<int> column = ReportNumber(numbers.substr(semicolon + 1));
  if (!column) return std::nullopt;
  return *column - 1;
}

TerminalConventions ConventionsFromEnvironment() {
  TerminalConventions conventions;
  const char* no_colour = std::getenv("NO_COLOR");
  conventions.colour = no_colour == nullptr || no_colour[0] == '\0';
  const char* term = std::getenv("TERM");
  // An unset TERM counts as a terminal with escape sequences.
  conventions.escapes = term == nullptr || std::string_view(term) != "dumb";
  return conventions;
}

Terminal::~Terminal() { Restore(); }

int Terminal::KeyboardDescriptor() {
  // Standard input is returned without being stored, so Restore does not close it. A failed open
  // stores -1, which stops further tries until Restore sets -2 again.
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

bool Terminal::OwnedMode(int fd, struct termios& mode) {
  if (!UserTerminalMode(fd, mode)) return false;
  // Reads the member instead of calling ScreenDescriptor, so that asking for a mode does not open
  // a terminal.
  if (output_kept_ && screen_descriptor_ >= 0 && SameTerminal(fd, screen_descriptor_)) {
    mode.c_lflag |= NOFLSH;
  }
  return true;
}

bool Terminal::CurrentMode(int fd, struct termios& mode) {
  if (!RunTerminalMode(fd, mode)) return false;
  if (output_kept_ && screen_descriptor_ >= 0 && SameTerminal(fd, screen_descriptor_)) {
    mode.c_lflag |= NOFLSH;
  }
  return true;
}

int Terminal::CursorColumn() {
  if (!conventions_.escapes) return 0;
  const int in = KeyboardDescriptor();
  const int out = ScreenDescriptor();
  if (in < 0 || out < 0) return 0;
  struct termios before {};
  if (!CurrentMode(in, before)) return 0;
  struct termios quiet = Quiet(before, 0);
  quiet.c_lflag |= NOFLSH;
  SetTerminalMode(in, quiet);
  // Input already waiting could not be told from the answer. Only without
  // line editing does the count take in a line not yet ended.
  int waiting = 0;
  if (ioctl(in, FIONREAD, &waiting) != 0 || waiting > 0) {
    SetTerminalMode(in, before);
    return 0;
  }
  std::string answer;
  if (::write(out, kAskCursorPosition.data(), kAskCursorPosition.size()) ==
      static_cast<ssize_t>(kAskCursorPosition.size())) {
    struct pollfd wait {in, POLLIN, 0};
    // The 150 ms run anew for each byte, and 32 bytes end the loop even without an R. A signal
    // that interrupts poll ends it too.
    while (answer.size() < kLongestCursorReport && poll(&wait, 1, kCursorReportTimeoutMs) > 0) {
      char ch = 0;
      if (::read(in, &ch, 1) != 1) break;
      answer.push_back(ch);
      if (ch == 'R') break;
    }
  }
  SetTerminalMode(in, before);
  // The answer stands at the end; whatever came before it was typed.
  const size_t start = answer.rfind("\x1b[");
  const std::optional<int> column =
      start == std::string::npos ? std::nullopt : CursorReportColumn(answer.substr(start));
  // If "ab" was typed before ESC[5;10R, start is 2, "ab" is kept and 9 is returned. Without a
  // valid answer everything read is kept, so no typing is lost.
  typed_ahead_.append(answer, 0, column ? start : answer.size());
  return column.value_or(0);
}

void Terminal::TakeOver() {
  screen_touched_ = true;
  const int fd = ScreenDescriptor();
  struct winsize size {};
  // With a single row there is no row to keep free; without escape
  // sequences there is no way to keep one.
  if (!conventions_.escapes || (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row == 1)) {
    keep_last_row_free_ = false;
  }
  SetNoFlush();
  // On a 24-row screen with the cursor on row 24, this scrolls once and leaves it on row 23. It
  // goes into pending_ ahead of the first text.
  if (keep_last_row_free_) pending_.append(kKeepLastRowFree);
}

void Terminal::SetNoFlush() {
  const int fd = ScreenDescriptor();
  if (output_kept_ || fd < 0) return;
  // Set before CurrentMode is called, which adds NOFLSH only when this is true.
  output_kept_ = true;
  // Only NOFLSH is added: whatever else the run set (raw transfer on the
  // terminal read as InFile) stays until the run gives it back.
  struct termios owned {};
  if (CurrentMode(fd, owned)) SetTerminalMode(fd, owned);
}

void Terminal::KeepQueuedOutput() {
  if (isatty(STDOUT_FILENO)) SetNoFlush();
}

void Terminal::Show(std::string_view cp437_text) {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) TakeOver();
  if (!colour_on_ && WritesColours()) {
    colour_on_ = true;
    // Noted before the colour sequence can be written, so an abort in between still resets the
    // colours.
    NoteColoursChanged(true);
    pending_.append(kLightGreyOnBlack);
  }
  // The cast keeps codes from 128 up positive where char is signed: -31 becomes 225.
  for (const char ch : cp437_text) pending_.append(Cp437Glyph(static_cast<uint8_t>(ch)));
}

void Terminal::NextRow() {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) TakeOver();
  // Rows scrolled in take the terminal's own background, not black.
  if (colour_on_) {
    // The next Show turns the colours on again for its own text.
    colour_on_ = false;
    pending_.append(kNormalColours);
  }
  pending_.append("\r\n");
  if (keep_last_row_free_) pending_.append(kKeepLastRowFree);
  Flush();
}

void Terminal::Flush() {
  if (pending_.empty() || screen_descriptor_ < 0) return;
  writer_.WriteWhole(screen_descriptor_, pending_);
  // Cleared whatever became of the write, so no text is sent twice.
  pending_.clear();
}

size_t Terminal::TakeTypedAhead(int fd, uint8_t* buffer, size_t count) {
  if (typed_ahead_.empty() || keyboard_descriptor_ == -1) return 0;
  const int keyboard = KeyboardDescriptor();
  if (keyboard < 0 || !SameTerminal(fd, keyboard)) return 0;
  // Bytes beyond count stay for the next call: with 5 held and a count of 2, 3 remain.
  const size_t n = std::min(count, typed_ahead_.size());
  std::copy_n(typed_ahead_.begin(), n, buffer);
  typed_ahead_.erase(0, n);
  return n;
}

void Terminal::FlushKeyboard() {
  // Typed bytes can wait in two places, here and in the terminal's input queue; both are emptied.
  typed_ahead_.clear();
  const int fd = KeyboardDescriptor();
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

void Terminal::WaitForKey() {
  // Text that is still gathered, such as a prompt, must be on the screen before the wait.
  Flush();
  if (!typed_ahead_.empty()) {
    typed_ahead_.erase(0, 1);
    return;
  }
  const int fd = KeyboardDescriptor();
  struct termios before {};
  if (fd < 0 || !CurrentMode(fd, before)) return;
  SetTerminalMode(fd, Quiet(before, 1));
  // Any signal ends the wait, as it cuts a read short: the break key counts
  // as the key.
  uint8_t key = 0;
  if (WaitForDescriptor(fd, POLLIN, WaitCut::kAnySignal) == Waited::kReady) {
    const ssize_t ignored = ::read(fd, &key, 1);
    (void)ignored;
  }
  // Reached after a key and after a signal alike, so the quiet mode does not outlast the wait.
  SetTerminalMode(fd, before);
}

DosReport Terminal::EnterRawTransfer(int fd) {
  struct termios settings {};
  // Starts from the user's mode, not the current one, so entering twice gives the same settings.
  if (!OwnedMode(fd, settings)) return ReportForErrno(errno, FailedCall::kOther, true);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // ISIG is switched on even if the user's mode had it off.
  settings.c_lflag |= ISIG | NOFLSH;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (!SetTerminalMode(fd, settings)) return ReportForErrno(errno, FailedCall::kOther, true);
  return {Status::Ok()};
}

void Terminal::LeaveRawTransfer(int fd) {
  struct termios owned {};
  // Worked out afresh from the user's mode; nothing has to be saved by EnterRawTransfer.
  if (OwnedMode(fd, owned)) SetTerminalMode(fd, owned);
}

void Terminal::Restore() {
  if (screen_touched_) {
    screen_touched_ = false;
    colour_on_ = false;
    if (WritesColours()) pending_.append(kNormalColours);
  }
  // Must come before the descriptor is closed below, or the colour reset would not reach the
  // screen.
  Flush();
  NoteColoursChanged(false);
  plumbing::RestoreAllTerminalModes();
  output_kept_ = false;
  if (keyboard_descriptor_ >= 0) ::close(keyboard_descriptor_);
  keyboard_descriptor_ = -2;
  // Standard output may be stored here and stays open. With both members back at -2, the
  // destructor's call after an explicit Restore closes nothing twice.
  if (screen_descriptor_ > STDOUT_FILENO) ::close(screen_descriptor_);
  screen_descriptor_ = -2;
}

}  // namespace dos
