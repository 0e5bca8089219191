// The records of the terminals a program changed.
#include "plumbing/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plumbing {
namespace {

constexpr int kMostTerminals = 8;

struct TerminalRecord {
  bool used = false;
  dev_t device = 0;
  int fd = -1;  // a descriptor of its own, open until the process ends
  struct termios user {};
  struct termios program {};
};

// Reached from signal handlers, so process-wide.
TerminalRecord terminals[kMostTerminals];

// Blocks every signal while a record changes, so that no handler sees it
// half written.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

TerminalRecord* RecordOf(int fd) {
  dev_t device = 0;
  if (!CharacterDeviceOf(fd, device)) return nullptr;
  for (TerminalRecord& record : terminals) {
    if (record.used && record.device == device) return &record;
  }
  return nullptr;
}

// One of a terminal's recorded modes, or its current settings while the
// program has recorded none.
bool RecordedMode(int fd, struct termios TerminalRecord::*which, struct termios& mode) {
  const SignalsBlocked blocked;
  if (const TerminalRecord* record = RecordOf(fd)) {
    mode = record->*which;
    return true;
  }
  return tcgetattr(fd, &mode) == 0;
}

}  // namespace

bool CharacterDeviceOf(int fd, dev_t& device) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  device = info.st_rdev;
  // TIOCGDEV gives the device in the kernel's 32-bit encoding, which is the
  // C library's for such numbers.
  unsigned int terminal = 0;
  if (ioctl(fd, TIOCGDEV, &terminal) == 0) device = static_cast<dev_t>(terminal);
  return true;
}

bool SetTerminalMode(int fd, const struct termios& mode) {
  const SignalsBlocked blocked;
  TerminalRecord* record = RecordOf(fd);
  if (record == nullptr) {
    dev_t device = 0;
    struct termios user {};
    if (!CharacterDeviceOf(fd, device) || tcgetattr(fd, &user) != 0) return false;
    for (TerminalRecord& free_record : terminals) {
      if (free_record.used) continue;
      const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (own < 0) break;
      free_record = TerminalRecord{true, device, own, user, user};
      record = &free_record;
      break;
    }
    // No record to restore it from: the terminal is left as it is.
    if (record == nullptr) return false;
  }
  if (tcsetattr(record->fd, TCSANOW, &mode) != 0) return false;
  record->program = mode;
  return true;
}

bool UserTerminalMode(int fd, struct termios& mode) { return RecordedMode(fd, &TerminalRecord::user, mode); }

bool RunTerminalMode(int fd, struct termios& mode) { return RecordedMode(fd, &TerminalRecord::program, mode); }

void PutBackTerminalMode(int fd) {
  const SignalsBlocked blocked;
  if (TerminalRecord* record = RecordOf(fd)) {
    record->program = record->user;
    tcsetattr(record->fd, TCSANOW, &record->user);
  }
}

void RestoreAllTerminalModes() {
  const SignalsBlocked blocked;
  ApplyUserModes();
  for (TerminalRecord& record : terminals) record.program = record.user;
}

void ApplyUserModes() {
  for (TerminalRecord& record : terminals) {
    if (record.used) tcsetattr(record.fd, TCSANOW, &record.user);
  }
}

void ApplyProgramModes() {
  for (TerminalRecord& record : terminals) {
    // A job in the background would be stopped by changing the terminal.
    if (record.used && tcgetpgrp(record.fd) == getpgrp()) tcsetattr(record.fd, TCSANOW, &record.program);
  }
}

}  // namespace plumbing
