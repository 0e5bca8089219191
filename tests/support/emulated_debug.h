// A real DEBUG under the DOS emulator, its console a pseudo-terminal, and
// the lines a program under test reaches it by: two pseudo-terminals joined
// by socat, and in front of them, where a test wants it, a relay of our own
// that can lose, change and delay what crosses it. (The emulator loses what
// it writes to its console when its timer signal cuts a write short, so its
// console is always one that socat drains at once.) The emulator and the DEBUGs are found through HEXSCRIB_EMU2,
// HEXSCRIB_FREE_DEBUG and HEXSCRIB_OLD_DEBUG.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace testing_support {

enum class Generation { kFree, kOld };

// "free" or "old", for the names of tests.
std::string NameOf(Generation generation);
// Every byte value, three times over.
std::string AllByteValues();

// Why the emulator or a DEBUG cannot be had here; empty when they can.
std::string EmulatedDebugMissing();
// Why socat cannot be had here; empty when it can.
std::string SocatMissing();
// Why a test of a program against DEBUG under the emulator cannot run
// here: no emulator, or no socat; empty when it can.
std::string DosMissing();
// The value of an environment variable; empty when it is not set.
std::string EnvironmentVariable(const char* name);
// A program's path from PATH; empty when it is on none.
std::string FullPathOf(const std::string& program);

// "exit N, stderr: ...", for a failed expectation on a run.
std::string Told(const BinaryResult& result);

// `binary` with `arguments`, started in `directory` with its standard input
// /dev/null and its standard error into the file `errors`: its pid, or -1.
// For a test that signals the program while it runs.
pid_t SpawnWithErrorsTo(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::string& directory, const std::string& errors);

// A temporary directory with drive C: in it, and files beside it.
struct DosDrive {
  TempDir dir;
  std::string drive_c;
  DosDrive();
  // A file beside drive C:, its path.
  std::string File(const std::string& name, const std::string& bytes) const;
  std::vector<std::string> OnDos() const;
  std::string ReadOnDos(const std::string& name) const;
};

// DEBUG of `generation`, drive C: at `drive_c`, its console the terminal at
// `terminal` (set raw). Killed when it goes, or when the test program ends.
class EmulatedDebug {
 public:
  EmulatedDebug(Generation generation, const std::string& drive_c, const std::string& terminal);
  ~EmulatedDebug();
  EmulatedDebug(const EmulatedDebug&) = delete;
  EmulatedDebug& operator=(const EmulatedDebug&) = delete;

 private:
  pid_t emulator_ = -1;
};

// Two pseudo-terminals joined by socat: a program opens near(), DEBUG's
// console is far().
class SocatLine {
 public:
  explicit SocatLine(const std::string& directory);
  ~SocatLine();
  SocatLine(const SocatLine&) = delete;
  SocatLine& operator=(const SocatLine&) = delete;
  std::string near() const { return directory_ + "/near"; }
  std::string far() const { return directory_ + "/far"; }

 private:
  std::string directory_;
  pid_t socat_ = -1;
};

// What the relay does to the bytes it carries, chunk by chunk as they are
// read; it may also sleep, for a slow line. Called on the relay's thread.
class LineFaults {
 public:
  virtual ~LineFaults() = default;
  virtual void ToDebug(std::string& chunk) { (void)chunk; }
  virtual void FromDebug(std::string& chunk) { (void)chunk; }
};

// A pseudo-terminal that a program opens by path, joined to the terminal
// DEBUG's console is reached by (the near end of a SocatLine) by a thread
// that carries the bytes through `faults`. The relay keeps the program's
// terminal open itself, raw at 1200 baud, so that it keeps its settings
// between programs and a test can read them.
class LineRelay {
 public:
  LineRelay(LineFaults& faults, const std::string& debug_terminal);
  ~LineRelay();
  LineRelay(const LineRelay&) = delete;
  LineRelay& operator=(const LineRelay&) = delete;

  const std::string& program_side() const { return program_path_; }
  // The relay's own descriptor of the program's terminal.
  int program_terminal() const { return program_slave_; }
  // Stops carrying; then a test may type at DEBUG itself.
  void Stop();
  // A command typed straight at DEBUG, once stopped, and what came back up
  // to its next prompt, or all that came within 3 s.
  std::string AskDebug(const std::string& command);

 private:
  void Carry();

  LineFaults& faults_;
  int program_master_ = -1;
  int program_slave_ = -1;
  int debug_ = -1;
  int stop_[2] = {-1, -1};
  std::string program_path_;
  std::thread thread_;
};

}  // namespace testing_support
