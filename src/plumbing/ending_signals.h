// The files a run of hexscrib-check or hexscrib-exact has made and not yet
// kept, where a signal that ends the program finds them: each is removed
// before the program ends, so that a run that does not finish leaves the
// directory as it found it.
#pragma once

#include <csignal>
#include <string>

namespace plumbing {

// Installed first thing: every signal whose default ends the process and
// that was not ignored when the program started (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
// SIGPIPE and the real-time signals) removes every noted file, then ends
// the process by that signal, which the shell reports as 128 + its number.
// SIGXFSZ is ignored instead, so that a file-size limit fails the write and
// is reported as a full disk.
void RemoveNotedFilesOnEndingSignals();

// While one of these lives, the ending signals wait: a step that makes or
// moves a file and notes it runs inside one, so no signal comes between the
// two.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Each of these is called with the ending signals held. NoteFile gives the
// slot now holding `path`, or -1 when none is free; NoteMoved changes the
// path a slot holds; ForgetFile lets the file stay.
int NoteFile(const std::string& path);
void NoteMoved(int slot, const std::string& path);
void ForgetFile(int slot);

}  // namespace plumbing
