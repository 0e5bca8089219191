#include "dos/linux_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "dos/cp437.h"

namespace dos {
namespace {

constexpr int kCurrentDriveC = 2;  // 0 = A
constexpr uint8_t kDosVersion = 5;
constexpr int kCursorReportTimeoutMs = 150;
constexpr int kSerialSilenceTenths = 50;  // a serial port's input ends after 5 s of silence

constexpr std::string_view kLightGreyOnBlack = "\x1b[0;37;40m";
constexpr std::string_view kNormalColours = "\x1b[0m";
// Down one row, scrolling at the bottom (into the scrollback), then up one:
// the cursor keeps its place, but never stands on the last row.
constexpr std::string_view kKeepLastRowFree = "\x1b" "D" "\x1b[A";

// Terminals put into raw transfer, kept where a signal handler can reach them.
struct SavedTerminal {
  int fd = -1;
  struct termios settings {};
};
constexpr int kMaxSavedTerminals = 8;
SavedTerminal saved_terminals[kMaxSavedTerminals];

volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t colours_changed = 0;
struct sigaction original_interrupt_action {};
bool interrupt_action_saved = false;

void RestoreTerminalsNow() {
  for (SavedTerminal& saved : saved_terminals) {
    if (saved.fd >= 0) {
      tcsetattr(saved.fd, TCSANOW, &saved.settings);
      saved.fd = -1;
    }
  }
  if (colours_changed != 0) {
    colours_changed = 0;
    const ssize_t ignored = write(STDOUT_FILENO, kNormalColours.data(), kNormalColours.size());
    (void)ignored;
  }
}

void NoteBreak(int) { break_requested = 1; }

// A signal that ends the process still leaves the terminal as it was found.
void RestoreAndDie(int signal_number) {
  RestoreTerminalsNow();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void RestoreAtExit() { RestoreTerminalsNow(); }

void SaveTerminal(int fd, const struct termios& settings) {
  for (const SavedTerminal& saved : saved_terminals) {
    if (saved.fd == fd) return;
  }
  for (SavedTerminal& saved : saved_terminals) {
    if (saved.fd < 0) {
      saved.settings = settings;
      saved.fd = fd;
      return;
    }
  }
}

bool RestoreTerminal(int fd) {
  for (SavedTerminal& saved : saved_terminals) {
    if (saved.fd == fd) {
      tcsetattr(fd, TCSANOW, &saved.settings);
      saved.fd = -1;
      return true;
    }
  }
  return false;
}

bool IsRawTerminal(int fd) {
  return std::any_of(std::begin(saved_terminals), std::end(saved_terminals),
                     [fd](const SavedTerminal& saved) { return saved.fd == fd; });
}

bool IsCharacterDevice(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

char AsciiUpper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 0x20) : ch; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// DOS's own device names stand for devices in every directory, whatever the
// extension.
const char* DevicePathFor(std::string_view last_part) {
  const std::string_view base = last_part.substr(0, last_part.find('.'));
  struct Row {
    std::string_view name;
    const char* path;
  };
  static constexpr Row kDevices[] = {
      {"NUL", "/dev/null"},    {"CON", "/dev/tty"},     {"AUX", "/dev/ttyS0"},
      {"COM1", "/dev/ttyS0"},  {"COM2", "/dev/ttyS1"},  {"COM3", "/dev/ttyS2"},
      {"COM4", "/dev/ttyS3"},  {"PRN", "/dev/lp0"},     {"LPT1", "/dev/lp0"},
      {"LPT2", "/dev/lp1"},    {"LPT3", "/dev/lp2"},
  };
  for (const Row& row : kDevices) {
    if (SameIgnoringCase(base, row.name)) return row.path;
  }
  return nullptr;
}

// The entry of a directory that matches a name without regard to case; the
// first in byte order when several do. Returns 0, ENOENT when no entry
// matches, or why the directory could not be listed.
int FindEntryIgnoringCase(const std::string& directory, std::string_view name, std::string& found) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return errno;
  bool any = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (!SameIgnoringCase(entry_name, name)) continue;
    if (!any || entry_name < found) found = entry_name;
    any = true;
  }
  closedir(listing);
  return any ? 0 : ENOENT;
}

std::vector<std::string_view> SplitParts(std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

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

// Opening without waiting on a device (a serial line without carrier, a FIFO
// without writer), then blocking transfers as DOS has them.
int OpenDescriptor(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int status_flags = fcntl(fd, F_GETFL);
    if (status_flags >= 0) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

LinuxDos::LinuxDos() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal_number, RestoreAndDie);
  std::atexit(RestoreAtExit);
}

LinuxDos::~LinuxDos() { RestoreAtEnd(); }

Status LinuxDos::Refuse(uint16_t code, uint16_t extended) {
  extended_error_ = extended;
  return Status::Refused(code);
}

// The nearest DOS report for a Linux failure.
Status LinuxDos::FromErrno(int error, int fd) {
  const bool character = fd >= 0 && IsCharacterDevice(fd);
  switch (error) {
    case ENOENT:
      return Refuse(syserr::kFileNotFound, syserr::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Refuse(syserr::kPathNotFound, syserr::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
      return Refuse(syserr::kAccessDenied, exterr::kAccessDenied);
    case EMFILE:
    case ENFILE:
      return Refuse(syserr::kNoHandleLeft, syserr::kNoHandleLeft);
    case EEXIST:
      return Refuse(syserr::kAccessDenied, exterr::kFileExists);
    // A file another process is running, or a device in use: as near to a
    // sharing violation as Linux comes.
    case ETXTBSY:
    case EBUSY:
      return Refuse(syserr::kAccessDenied, exterr::kSharingViolation);
    case EBADF:
      return Refuse(syserr::kInvalidHandle, syserr::kInvalidHandle);
    case EROFS:
      extended_error_ = 0x13;
      return Status::Critical(crit::kWriteProtected, false);
    case ENXIO:
    case ENODEV:
      extended_error_ = 0x14;
      return Status::Critical(crit::kUnknownUnit, character);
    case ENOMEDIUM:
      extended_error_ = 0x15;
      return Status::Critical(crit::kNotReady, false);
    case EMEDIUMTYPE:
      extended_error_ = 0x1A;
      return Status::Critical(crit::kUnknownMedia, false);
    case EAGAIN:
    case ETIMEDOUT:
      if (character) {
        extended_error_ = 0x15;
        return Status::Critical(crit::kNotReady, true);
      }
      return Refuse(syserr::kAccessDenied, exterr::kLockViolation);
    case EIO:
      extended_error_ = 0x1F;
      return Status::Critical(crit::kGeneralFailure, character);
    case ESPIPE:
    case EINVAL:
      return Refuse(syserr::kInvalidFunction, syserr::kInvalidFunction);
    default:
      return Refuse(31, 0x1F);  // general failure
  }
}

uint8_t LinuxDos::MajorVersion() { return kDosVersion; }

uint8_t LinuxDos::CurrentDrive() { return kCurrentDriveC; }

Status LinuxDos::CurrentDirectory(uint8_t drive, std::string& directory) {
  if (drive != 0 && drive != kCurrentDriveC + 1) {
    return Refuse(syserr::kInvalidDrive, syserr::kInvalidDrive);
  }
  char* working = getcwd(nullptr, 0);
  if (working == nullptr) return FromErrno(errno, -1);
  directory = working + 1;  // without the leading separator
  std::free(working);
  std::replace(directory.begin(), directory.end(), '/', '\\');
  return Status::Ok();
}

Status LinuxDos::ResolveName(const std::string& full_name, bool for_create, std::string& path,
                             bool* device) {
  if (device != nullptr) *device = false;
  if (full_name.size() < 2 || full_name[1] != ':' ||
      AsciiUpper(full_name[0]) != 'A' + kCurrentDriveC) {
    return Refuse(syserr::kInvalidDrive, syserr::kInvalidDrive);
  }
  const std::string_view rest = std::string_view(full_name).substr(2);
  const std::vector<std::string_view> parts = SplitParts(rest);
  const bool ends_in_separator = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
  if (!parts.empty() && !ends_in_separator) {
    if (const char* device_path = DevicePathFor(parts.back())) {
      path = device_path;
      if (device != nullptr) *device = true;
      return Status::Ok();
    }
  }
  std::string current;  // empty stands for the root
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size() && !ends_in_separator;
    std::string candidate = current + "/" + std::string(parts[i]);
    if (last && for_create) {
      current = candidate;
      break;
    }
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) {
      if (errno != ENOENT) return FromErrno(errno, -1);
      std::string found;
      const int listed = FindEntryIgnoringCase(current.empty() ? "/" : current, parts[i], found);
      if (listed == ENOENT) {
        return last ? Refuse(syserr::kFileNotFound, syserr::kFileNotFound)
                    : Refuse(syserr::kPathNotFound, syserr::kPathNotFound);
      }
      if (listed != 0) return FromErrno(listed, -1);
      candidate = current + "/" + found;
    }
    if (!last && (stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
      return Refuse(syserr::kPathNotFound, syserr::kPathNotFound);
    }
    current = candidate;
  }
  path = current.empty() ? "/" : current;
  if (ends_in_separator && path != "/") path += "/";
  return Status::Ok();
}

Status LinuxDos::Open(const std::string& full_name, Access access, Handle& handle) {
  std::string path;
  const Status resolved = ResolveName(full_name, false, path);
  if (!resolved.ok()) return resolved;
  const int fd = OpenDescriptor(path.c_str(), access == Access::kRead ? O_RDONLY : O_WRONLY);
  if (fd < 0) return FromErrno(errno, -1);
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Refuse(syserr::kAccessDenied, exterr::kAccessDenied);
  }
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

// A file is created only where none is: an existing one is never emptied.
Status LinuxDos::Create(const std::string& full_name, uint8_t, Handle& handle) {
  std::string path;
  bool device = false;
  const Status resolved = ResolveName(full_name, true, path, &device);
  if (!resolved.ok()) return resolved;
  const int flags = device ? O_WRONLY : (O_WRONLY | O_CREAT | O_EXCL);
  const int fd = OpenDescriptor(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT) {
      return Refuse(syserr::kAccessDenied, exterr::kCannotMake);
    }
    return FromErrno(error, -1);
  }
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

Status LinuxDos::Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
  FlushScreen();
  while (true) {
    const ssize_t result = ::read(handle, buffer, count);
    if (result >= 0) {
      got = static_cast<uint16_t>(result);
      return Status::Ok();
    }
    if (errno == EINTR) {
      if (break_requested != 0) return Status::Break();
      continue;
    }
    if (errno == EIO) return Refuse(syserr::kReadFault, syserr::kReadFault);
    return FromErrno(errno, handle);
  }
}

Status LinuxDos::Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) {
  written = 0;
  if (count == 0) {
    struct stat info {};
    if (fstat(handle, &info) != 0) return FromErrno(errno, -1);
    if (!S_ISREG(info.st_mode)) return Status::Ok();
    const off_t position = lseek(handle, 0, SEEK_CUR);
    if (position < 0 || ftruncate(handle, position) != 0) return FromErrno(errno, handle);
    return Status::Ok();
  }
  if (handle == kStdOutput) FlushScreen();
  while (written < count) {
    const ssize_t result = ::write(handle, buffer + written, count - written);
    if (result > 0) {
      written = static_cast<uint16_t>(written + result);
      continue;
    }
    if (result == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    // A full disk or a file-size limit: the write simply took fewer bytes.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) break;
    if (error == EIO) {
      extended_error_ = 0x1D;
      return Status::Critical(crit::kWriteFault, IsCharacterDevice(handle));
    }
    if (error == EPIPE) return Refuse(syserr::kWriteFault, syserr::kWriteFault);
    return FromErrno(error, handle);
  }
  return Status::Ok();
}

Status LinuxDos::SeekToEnd(Handle handle) {
  if (lseek(handle, 0, SEEK_END) < 0) return FromErrno(errno, handle);
  return Status::Ok();
}

Status LinuxDos::Close(Handle handle) {
  RestoreTerminal(handle);
  if (::close(handle) != 0 && errno != EINTR) {
    if (errno == EIO) {
      extended_error_ = 0x1D;
      return Status::Critical(crit::kWriteFault, false);
    }
    return FromErrno(errno, -1);
  }
  return Status::Ok();
}

Status LinuxDos::GetDeviceInfo(Handle handle, uint16_t& info) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return FromErrno(errno, -1);
  if (!S_ISCHR(status.st_mode)) {
    info = kCurrentDriveC;
    return Status::Ok();
  }
  info = devinfo::kCharacterDevice;
  if (isatty(handle)) info |= devinfo::kConsoleInput | devinfo::kConsoleOutput;
  if (status.st_rdev == makedev(1, 3)) info |= devinfo::kNulDevice;
  if (IsRawTerminal(handle)) info |= devinfo::kRaw;
  return Status::Ok();
}

Status LinuxDos::SetDeviceInfo(Handle handle, uint16_t info) {
  if ((info & 0xFF00) != 0 || !IsCharacterDevice(handle)) {
    return Refuse(syserr::kInvalidFunction, syserr::kInvalidFunction);
  }
  if (!isatty(handle)) return Status::Ok();
  return SetRawTransfer(handle, (info & devinfo::kRaw) != 0);
}

// Raw transfer on a terminal: no line editing, no echo, no translation either
// way, but the interrupt key still raises its signal.
Status LinuxDos::SetRawTransfer(int fd, bool raw) {
  if (!raw) {
    RestoreTerminal(fd);
    return Status::Ok();
  }
  struct termios settings {};
  if (tcgetattr(fd, &settings) != 0) return FromErrno(errno, fd);
  SaveTerminal(fd, settings);
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return FromErrno(errno, fd);
  return Status::Ok();
}

uint16_t LinuxDos::ExtendedError() { return extended_error_; }

void LinuxDos::ResetDisks() { sync(); }

Status LinuxDos::OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) {
  const std::string path = "/dev/ttyS" + std::to_string(port - 1);
  const int fd = OpenDescriptor(path.c_str(), O_RDWR);
  if (fd < 0) return FromErrno(errno, -1);
  struct termios line {};
  if (tcgetattr(fd, &line) != 0) {
    const int error = errno;
    ::close(fd);
    return FromErrno(error, -1);
  }
  SaveTerminal(fd, line);
  cfmakeraw(&line);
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
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = kSerialSilenceTenths;
  if (tcsetattr(fd, TCSANOW, &line) != 0) {
    const int error = errno;
    RestoreTerminal(fd);
    ::close(fd);
    return FromErrno(error, -1);
  }
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

Status LinuxDos::OpenPrinter(int printer, Handle& handle) {
  const std::string path = "/dev/lp" + std::to_string(printer - 1);
  const int fd = OpenDescriptor(path.c_str(), O_WRONLY);
  if (fd < 0) return FromErrno(errno, -1);
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

Status LinuxDos::OpenConsoleOutput(Handle& handle) {
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return FromErrno(errno, -1);
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

void LinuxDos::ConsoleOutput(uint8_t ch) {
  FlushScreen();
  while (::write(STDOUT_FILENO, &ch, 1) < 0 && errno == EINTR) {
  }
}

int LinuxDos::KeyboardDescriptor() {
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (tty_descriptor_ == -2) {
    tty_descriptor_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  return tty_descriptor_;
}

void LinuxDos::FlushKeyboard() {
  const int fd = KeyboardDescriptor();
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

void LinuxDos::WaitForKey() {
  FlushScreen();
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
  const ssize_t ignored = ::read(fd, &key, 1);  // a break key press counts as the key
  (void)ignored;
  tcsetattr(fd, TCSANOW, &original);
}

void LinuxDos::Pause(int milliseconds) {
  struct timespec delay {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

bool LinuxDos::BreakChecking() { return break_checking_; }

// With break checking off the interrupt key no longer ends the process; once
// the keyboard handler is in, it only notes the request.
void LinuxDos::SetBreakChecking(bool on) {
  break_checking_ = on;
  if (!on) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGINT, &ignore, &original_interrupt_action) == 0) interrupt_action_saved = true;
  } else if (interrupt_action_saved) {
    sigaction(SIGINT, &original_interrupt_action, nullptr);
    interrupt_action_saved = false;
  }
}

void LinuxDos::InstallKeyboardHandler() {
  struct sigaction note {};
  note.sa_handler = NoteBreak;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no restart: a terminal read returns at once
  sigaction(SIGINT, &note, nullptr);
}

bool LinuxDos::TakeBreakRequest() {
  if (break_requested == 0) return false;
  break_requested = 0;
  return true;
}

int LinuxDos::ScreenDescriptor() {
  if (screen_descriptor_ == -2) {
    if (isatty(STDOUT_FILENO)) {
      screen_descriptor_ = STDOUT_FILENO;
    } else {
      screen_descriptor_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
  }
  return screen_descriptor_;
}

bool LinuxDos::ScreenAvailable() { return ScreenDescriptor() >= 0; }

int LinuxDos::ScreenColumns() {
  const int fd = ScreenDescriptor();
  struct winsize size {};
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Asks the terminal where the cursor is; a terminal that does not answer
// promptly leaves the column at 0.
int LinuxDos::CursorColumn() {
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
  constexpr std::string_view kAsk = "\x1b[6n";
  int column = 0;
  if (::write(out, kAsk.data(), kAsk.size()) == static_cast<ssize_t>(kAsk.size())) {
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

void LinuxDos::ShowOnScreen(std::string_view cp437_text) {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) {
    screen_touched_ = true;
    screen_pending_.append(kKeepLastRowFree);
  }
  if (!colour_on_) {
    colour_on_ = true;
    colours_changed = 1;
    screen_pending_.append(kLightGreyOnBlack);
  }
  for (const char ch : cp437_text) screen_pending_.append(Cp437Glyph(static_cast<uint8_t>(ch)));
}

void LinuxDos::NextScreenRow() {
  if (ScreenDescriptor() < 0) return;
  if (!screen_touched_) {
    screen_touched_ = true;
    screen_pending_.append(kKeepLastRowFree);
  }
  // Rows scrolled in take the terminal's own background, not black.
  if (colour_on_) {
    colour_on_ = false;
    screen_pending_.append(kNormalColours);
  }
  screen_pending_.append("\r\n");
  screen_pending_.append(kKeepLastRowFree);
  FlushScreen();
}

void LinuxDos::FlushScreen() {
  if (screen_pending_.empty() || screen_descriptor_ < 0) return;
  size_t done = 0;
  while (done < screen_pending_.size()) {
    const ssize_t result = ::write(screen_descriptor_, screen_pending_.data() + done,
                                   screen_pending_.size() - done);
    if (result > 0) {
      done += static_cast<size_t>(result);
    } else if (result < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  screen_pending_.clear();
}

void LinuxDos::RestoreAtEnd() {
  if (colour_on_) {
    colour_on_ = false;
    screen_pending_.append(kNormalColours);
  }
  FlushScreen();
  colours_changed = 0;
  RestoreTerminalsNow();
  if (tty_descriptor_ >= 0) ::close(tty_descriptor_);
  tty_descriptor_ = -2;
  if (screen_descriptor_ > STDOUT_FILENO) ::close(screen_descriptor_);
  screen_descriptor_ = -2;
  if (interrupt_action_saved) SetBreakChecking(true);
}

}  // namespace dos
