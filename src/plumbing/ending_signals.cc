// One process-wide table of noted paths, fixed in size so that the handler
// needs no allocation: the handler only unlinks and ends the process.
#include "plumbing/ending_signals.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace plumbing {
namespace {

// 99 parts and a batch file at most, with room to spare.
constexpr int kMostNotedFiles = 128;

struct NotedFiles {
  char paths[kMostNotedFiles][PATH_MAX];
  volatile sig_atomic_t used[kMostNotedFiles];
};
NotedFiles noted_files;

// The signals whose default ends the process and that no fault raises: a
// crash's signal ends the process as it would without this program's help.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGPOLL, SIGPIPE}) {
    sigaddset(&signals, signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&signals, signal_number);
  return signals;
}

void RemoveNotedAndEnd(int signal_number) {
  for (int slot = 0; slot < kMostNotedFiles; ++slot) {
    if (noted_files.used[slot] != 0) unlink(noted_files.paths[slot]);
  }
  // Blocked while this handler runs, the signal ends the process as soon as
  // the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void CopyPath(int slot, const std::string& path) {
  std::memcpy(noted_files.paths[slot], path.c_str(), path.size() + 1);
}

}  // namespace

void RemoveNotedFilesOnEndingSignals() {
  signal(SIGXFSZ, SIG_IGN);
  const sigset_t ending = EndingSignals();
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (sigismember(&ending, signal_number) != 1) continue;
    struct sigaction current {};
    // One ignored from the start (nohup's SIGHUP, say) stays ignored.
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveNotedAndEnd;
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int NoteFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kMostNotedFiles; ++slot) {
    if (noted_files.used[slot] != 0) continue;
    CopyPath(slot, path);
    noted_files.used[slot] = 1;
    return slot;
  }
  return -1;
}

void NoteMoved(int slot, const std::string& path) {
  if (slot >= 0 && path.size() < PATH_MAX) CopyPath(slot, path);
}

void ForgetFile(int slot) {
  if (slot >= 0) noted_files.used[slot] = 0;
}

}  // namespace plumbing
