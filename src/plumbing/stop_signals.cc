#include "plumbing/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include "plumbing/terminal_modes.h"

namespace plumbing {
namespace {

volatile sig_atomic_t noted_signal = 0;

void Note(int signal_number) {
  if (noted_signal == 0) noted_signal = signal_number;
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void NoteEndingSignals() {
  signal(SIGPIPE, SIG_IGN);
  int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
  const auto install = [](int signal_number) {
    if (IgnoredNow(signal_number)) return;
    struct sigaction action {};
    action.sa_handler = Note;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait returns and looks at the note
    sigaction(signal_number, &action, nullptr);
  };
  for (const int signal_number : signals) install(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) install(signal_number);
}

int NotedSignal() { return noted_signal; }

void EndByNotedSignal() {
  const int signal_number = noted_signal;
  if (signal_number == 0) return;
  RestoreAllTerminalModes();
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace plumbing
