// The process-wide state that signal handlers reach.
#include "dos/signals.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace dos {
namespace {

constexpr std::string_view kNormalColours = "\x1b[0m";
constexpr int kMaxSavedTerminals = 8;

struct SavedTerminal {
  int fd = -1;
  struct termios settings {};
};

// Reached from signal handlers, so process-wide (see the header).
struct SignalShared {
  volatile sig_atomic_t break_requested = 0;
  volatile sig_atomic_t colours_changed = 0;
  SavedTerminal saved_terminals[kMaxSavedTerminals];
  struct sigaction original_interrupt {};
  bool interrupt_saved = false;
};
SignalShared shared;

void NoteBreak(int) { shared.break_requested = 1; }

void RestoreNow() {
  RestoreAllTerminalModes();
  if (shared.colours_changed != 0) {
    shared.colours_changed = 0;
    const ssize_t ignored = write(STDOUT_FILENO, kNormalColours.data(), kNormalColours.size());
    (void)ignored;
  }
}

// A signal that ends the process still leaves the terminal as it was found.
void RestoreAndDie(int signal_number) {
  RestoreNow();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void SetInterruptAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a terminal read returns at once
  struct sigaction* keep = shared.interrupt_saved ? nullptr : &shared.original_interrupt;
  if (sigaction(SIGINT, &action, keep) == 0 && keep != nullptr) shared.interrupt_saved = true;
}

}  // namespace

void InstallProcessHandlers() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal_number, RestoreAndDie);
  std::atexit(RestoreNow);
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

void SaveTerminalModes(int fd, const struct termios& settings) {
  if (HasSavedTerminalModes(fd)) return;
  for (SavedTerminal& saved : shared.saved_terminals) {
    if (saved.fd < 0) {
      saved.settings = settings;
      saved.fd = fd;
      return;
    }
  }
}

bool HasSavedTerminalModes(int fd) {
  return std::any_of(std::begin(shared.saved_terminals), std::end(shared.saved_terminals),
                     [fd](const SavedTerminal& saved) { return saved.fd == fd; });
}

bool RestoreTerminalModes(int fd) {
  for (SavedTerminal& saved : shared.saved_terminals) {
    if (saved.fd == fd) {
      tcsetattr(fd, TCSANOW, &saved.settings);
      saved.fd = -1;
      return true;
    }
  }
  return false;
}

void RestoreAllTerminalModes() {
  for (SavedTerminal& saved : shared.saved_terminals) {
    if (saved.fd >= 0) {
      tcsetattr(saved.fd, TCSANOW, &saved.settings);
      saved.fd = -1;
    }
  }
}

void NoteColoursChanged(bool changed) { shared.colours_changed = changed ? 1 : 0; }

}  // namespace dos
