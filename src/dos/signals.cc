// The process-wide state that signal handlers reach.
#include "dos/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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
// As small as keeps the writes few: the console's echo of a 60 KB InFile
// touches four fresh pages of it, where 64 KiB took sixteen.
constexpr size_t kGatheredOutputBytes = 16384;
// A wait looks for a signal noted just before it at least this often.
constexpr int kWaitSliceMs = 100;

// Signals that end the process from outside: noted, and acted on by the run.
constexpr int kEndingSignals[] = {SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

struct TerminalRecord {
  bool used = false;
  dev_t device = 0;
  int fd = -1;  // a descriptor of its own, open until the process ends
  struct termios user {};
  struct termios program {};
};

// Reached from signal handlers, so process-wide (see the header).
struct SignalShared {
  // Set by the interrupt key and by an ending signal: the break check's flag.
  volatile sig_atomic_t break_requested = 0;
  volatile sig_atomic_t ending_signal = 0;
  volatile sig_atomic_t colours_changed = 0;
  // A pipe or socket as the standard output waits on its reader; an ending
  // signal makes it non-blocking, so that no write of the run waits on it
  // any more, and the end puts its flags back.
  bool output_may_wait = false;
  volatile sig_atomic_t output_flags_changed = 0;
  volatile sig_atomic_t output_flags = 0;
  // Once a write was cut short by an ending signal, no later byte is
  // written: what was written stays a beginning of the whole.
  bool output_cut = false;
  bool interrupt_ignored_at_start = false;
  struct sigaction original_interrupt {};
  bool interrupt_saved = false;
  TerminalRecord terminals[kMaxTerminals];
  char gathered[kGatheredOutputBytes];
  size_t gathered_length = 0;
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

void NoteBreak(int) { shared.break_requested = 1; }

// Only the first ending signal counts; the run acts on it.
void NoteEndingSignal(int signal_number) {
  if (shared.ending_signal != 0) return;
  shared.ending_signal = signal_number;
  shared.break_requested = 1;
  if (!shared.output_may_wait) return;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  shared.output_flags = flags;
  shared.output_flags_changed = 1;
  fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
}

void PutBackOutputFlags() {
  if (shared.output_flags_changed == 0) return;
  shared.output_flags_changed = 0;
  fcntl(STDOUT_FILENO, F_SETFL, static_cast<int>(shared.output_flags));
}

// The process ends by a signal with the default reaction, at once.
[[noreturn]] void DieBy(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  _exit(128 + signal_number);  // a signal whose default reaction is to go on
}

// SIGABRT comes from the program itself (std::terminate) as often as from
// outside: nothing of the run can go on, so the terminal is put back here.
// Async-signal-safe: only tcsetattr, write, fcntl and the raise.
void RestoreAndAbort(int signal_number) {
  ApplyUserModes();
  ResetColours();
  PutBackOutputFlags();
  DieBy(signal_number);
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
  EndBySignalIfNoted();
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No handler runs inside another: each sees the state whole.
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a terminal read or a waiting write returns at once
  sigaction(signal_number, &action, nullptr);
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
  struct stat output {};
  shared.output_may_wait = fstat(STDOUT_FILENO, &output) == 0 &&
                           (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
  for (const int signal_number : kEndingSignals) {
    if (!IgnoredNow(signal_number)) Handle(signal_number, NoteEndingSignal);
  }
  if (!IgnoredNow(SIGABRT)) Handle(SIGABRT, RestoreAndAbort);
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
  if (shared.ending_signal != 0) return true;
  if (shared.break_requested == 0) return false;
  shared.break_requested = 0;
  return true;
}

bool BreakRequested() { return shared.break_requested != 0 || shared.ending_signal != 0; }

const volatile sig_atomic_t* BreakRequestFlag() { return &shared.break_requested; }

int EndingSignal() { return shared.ending_signal; }

void EndBySignalIfNoted() {
  const int signal_number = shared.ending_signal;
  if (signal_number == 0) return;
  PutBackOutputFlags();
  DieBy(signal_number);
}

bool WaitForDescriptor(int fd, short events, WaitCut cut) {
  struct pollfd wait {fd, events, 0};
  while (true) {
    if (shared.ending_signal != 0) return false;
    if (cut == WaitCut::kBreak && shared.break_requested != 0) return false;
    const int ready = poll(&wait, 1, kWaitSliceMs);
    if (ready < 0 && errno == EINTR) {
      if (cut == WaitCut::kAnySignal) return false;
      continue;
    }
    // A failed poll is left to the read or write that follows to report.
    if (ready != 0) return true;
  }
}

int WriteWhole(int fd, const char* bytes, size_t count) {
  if (shared.output_cut) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR && shared.ending_signal == 0) continue;
    if (error == EAGAIN && WaitForDescriptor(fd, POLLOUT, WaitCut::kEndingSignal)) continue;
    // Cut short by an ending signal: what the descriptor took stays, and is
    // still a beginning of what was to be written.
    if (error == EINTR || error == EAGAIN) {
      shared.output_cut = true;
      return 0;
    }
    return error;
  }
  return 0;
}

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
  return RecordedMode(fd, &TerminalRecord::user, mode);
}

bool RunTerminalMode(int fd, struct termios& mode) {
  return RecordedMode(fd, &TerminalRecord::program, mode);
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

int FlushGatheredOutput() {
  if (shared.gathered_length == 0) return 0;
  const int error = WriteWhole(STDOUT_FILENO, shared.gathered, shared.gathered_length);
  shared.gathered_length = 0;
  return error;
}

}  // namespace dos
