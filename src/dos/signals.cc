// The signal handlers, and the process-wide state they reach.
#include "dos/signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "dos/terminal.h"
#include "plumbing/terminal_modes.h"

namespace dos {
namespace {

// Signals that end the process from outside: noted, and acted on by the run.
constexpr int kEndingSignals[] = {SIGHUP,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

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
  bool interrupt_ignored_at_start = false;
  struct sigaction original_interrupt {};
  bool interrupt_saved = false;
};
SignalShared shared;

// Async-signal-safe: a single write, whose result changes nothing.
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
  plumbing::ApplyUserModes();
  ResetColours();
  PutBackOutputFlags();
  DieBy(signal_number);
}

void StopWithUserModes(int) {
  plumbing::ApplyUserModes();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Continued, or never stopped (an orphaned process group is not): the
  // program's modes again, and the handler for the next stop.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  plumbing::ApplyProgramModes();
  struct sigaction again {};
  again.sa_handler = StopWithUserModes;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
}

void ContinueWithProgramModes(int) { plumbing::ApplyProgramModes(); }

void RestoreAtExit() {
  plumbing::RestoreAllTerminalModes();
  ResetColours();
  shared.colours_changed = 0;
  EndBySignalIfNoted();
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void InstallHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No handler runs inside another: each sees the state whole.
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a terminal read or a waiting write returns at once
  sigaction(signal_number, &action, nullptr);
}

void SetInterruptAction(void (*handler)(int)) {
  if (shared.interrupt_ignored_at_start) return;
  if (!shared.interrupt_saved) {
    shared.interrupt_saved = sigaction(SIGINT, nullptr, &shared.original_interrupt) == 0;
  }
  InstallHandler(SIGINT, handler);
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
    if (!IgnoredNow(signal_number)) InstallHandler(signal_number, NoteEndingSignal);
  }
  if (!IgnoredNow(SIGABRT)) InstallHandler(SIGABRT, RestoreAndAbort);
  if (!IgnoredNow(SIGTSTP)) InstallHandler(SIGTSTP, StopWithUserModes);
  InstallHandler(SIGCONT, ContinueWithProgramModes);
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

bool EndingSignalNoted() { return shared.ending_signal != 0; }

void EndBySignalIfNoted() {
  const int signal_number = shared.ending_signal;
  if (signal_number == 0) return;
  PutBackOutputFlags();
  DieBy(signal_number);
}

void NoteColoursChanged(bool changed) { shared.colours_changed = changed ? 1 : 0; }

}  // namespace dos
