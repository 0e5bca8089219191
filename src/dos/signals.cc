// The process-wide state that signal handlers reach.
#include "dos/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dos/descriptors.h"

namespace dos {
namespace {

constexpr std::string_view kNormalColours = "\x1b[0m";
constexpr int kMaxTerminals = 8;
constexpr size_t kGatheredOutputBytes = 65536;

// Signals that end the process from outside; the terminal is put back first.
constexpr int kEndingSignals[] = {SIGHUP,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGPWR};

struct TerminalRecord {
  bool used = false;
  dev_t device = 0;
  int fd = -1;  // a descriptor of its own, open until the process ends
  struct termios user {};
  struct termios program {};
};

// Reached from signal handlers, so process-wide (see the header).
struct SignalShared {
  volatile sig_atomic_t break_requested = 0;
  volatile sig_atomic_t colours_changed = 0;
  bool interrupt_ignored_at_start = false;
  struct sigaction original_interrupt {};
  bool interrupt_saved = false;
  TerminalRecord terminals[kMaxTerminals];
  char gathered[kGatheredOutputBytes];
  volatile size_t gathered_length = 0;
};
SignalShared shared;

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
  for (TerminalRecord& record : shared.terminals) {
    if (record.used && record.device == device) return &record;
  }
  return nullptr;
}

// Async-signal-safe: only tcsetattr and write.
void ApplyUserModes() {
  for (TerminalRecord& record : shared.terminals) {
    if (record.used) tcsetattr(record.fd, TCSANOW, &record.user);
  }
}

void ApplyProgramModes() {
  for (TerminalRecord& record : shared.terminals) {
    // A job in the background would be stopped by changing the terminal.
    if (record.used && tcgetpgrp(record.fd) == getpgrp()) {
      tcsetattr(record.fd, TCSANOW, &record.program);
    }
  }
}

void ResetColours() {
  if (shared.colours_changed == 0) return;
  const ssize_t ignored = write(STDOUT_FILENO, kNormalColours.data(), kNormalColours.size());
  (void)ignored;
}

// Async-signal-safe: only write.
int WriteGathered() {
  size_t done = 0;
  const size_t length = shared.gathered_length;
  int error = 0;
  while (done < length) {
    const ssize_t written = write(STDOUT_FILENO, shared.gathered + done, length - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      error = written < 0 ? errno : EIO;
      break;
    }
  }
  shared.gathered_length = 0;
  return error;
}

void NoteBreak(int) { shared.break_requested = 1; }

void RestoreAndDie(int signal_number) {
  WriteGathered();
  ApplyUserModes();
  ResetColours();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void StopWithUserModes(int) {
  ApplyUserModes();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Continued, or never stopped (an orphaned process group is not): the
  // program's modes again, and the handler for the next stop.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  ApplyProgramModes();
  struct sigaction again {};
  again.sa_handler = StopWithUserModes;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
}

void ContinueWithProgramModes(int) { ApplyProgramModes(); }

void RestoreAtExit() {
  FlushGatheredOutput();
  RestoreAllTerminalModes();
  ResetColours();
  shared.colours_changed = 0;
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a terminal read returns at once
  sigaction(signal_number, &action, nullptr);
}

void SetInterruptAction(void (*handler)(int)) {
  if (shared.interrupt_ignored_at_start) return;
  if (!shared.interrupt_saved) {
    shared.interrupt_saved = sigaction(SIGINT, nullptr, &shared.original_interrupt) == 0;
  }
  Handle(SIGINT, handler);
}

}  // namespace

void InstallProcessHandlers() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  shared.interrupt_ignored_at_start = IgnoredNow(SIGINT);
  for (const int signal_number : kEndingSignals) {
    if (!IgnoredNow(signal_number)) Handle(signal_number, RestoreAndDie);
  }
  if (!IgnoredNow(SIGTSTP)) Handle(SIGTSTP, StopWithUserModes);
  Handle(SIGCONT, ContinueWithProgramModes);
  std::atexit(RestoreAtExit);
}

void IgnoreInterrupt() { SetInterruptAction(SIG_IGN); }

void NoteInterruptAsBreak() { SetInterruptAction(NoteBreak); }

void RestoreInterrupt() {
  if (!shared.interrupt_saved) return;
  sigaction(SIGINT, &shared.original_interrupt, nullptr);
  shared.interrupt_saved = false;
}

bool TakeBreakRequest() {
  if (shared.break_requested == 0) return false;
  shared.break_requested = 0;
  return true;
}

bool BreakRequested() { return shared.break_requested != 0; }

const volatile sig_atomic_t* BreakRequestFlag() { return &shared.break_requested; }

bool SetTerminalMode(int fd, const struct termios& mode) {
  const SignalsBlocked blocked;
  TerminalRecord* record = RecordOf(fd);
  if (record == nullptr) {
    dev_t device = 0;
    struct termios user {};
    if (!CharacterDeviceOf(fd, device) || tcgetattr(fd, &user) != 0) return false;
    for (TerminalRecord& free_record : shared.terminals) {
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

bool UserTerminalMode(int fd, struct termios& mode) {
  const SignalsBlocked blocked;
  if (const TerminalRecord* record = RecordOf(fd)) {
    mode = record->user;
    return true;
  }
  return tcgetattr(fd, &mode) == 0;
}

bool RunTerminalMode(int fd, struct termios& mode) {
  const SignalsBlocked blocked;
  if (const TerminalRecord* record = RecordOf(fd)) {
    mode = record->program;
    return true;
  }
  return tcgetattr(fd, &mode) == 0;
}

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
  for (TerminalRecord& record : shared.terminals) record.program = record.user;
}

void NoteColoursChanged(bool changed) { shared.colours_changed = changed ? 1 : 0; }

int GatherForStandardOutput(const uint8_t* bytes, size_t count) {
  int error = 0;
  while (count > 0) {
    if (shared.gathered_length == kGatheredOutputBytes) {
      const int failed = FlushGatheredOutput();
      if (error == 0) error = failed;
    }
    const size_t length = shared.gathered_length;
    const size_t n = std::min(count, kGatheredOutputBytes - length);
    std::memcpy(shared.gathered + length, bytes, n);
    shared.gathered_length = length + n;
    bytes += n;
    count -= n;
  }
  return error;
}

GatheringBuffer StandardOutputGathering() {
  return {kGatheredOutputBytes, shared.gathered, &shared.gathered_length};
}

int FlushGatheredOutput() {
  if (shared.gathered_length == 0) return 0;
  // A signal that ends the process writes what is gathered itself; not while
  // this write is under way, or bytes would be written twice.
  const SignalsBlocked blocked;
  return WriteGathered();
}

}  // namespace dos
