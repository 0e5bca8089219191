// The run: FILE opened and every name settled first, then the parts, then
// the files.
#include "exact/exact_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exact/input.h"
#include "exact/replay_check.h"
#include "exact/script_text.h"
#include "plumbing/dos_names.h"
#include "plumbing/pending_file.h"
#include "plumbing/printable.h"
#include "plumbing/write_all.h"

namespace exact {
namespace {

// Turns one input file into DEBUG scripts that re-create it, and accepts a script only after a
// replay has given the same bytes back. RunExact settles the names, refuses targets that exist,
// opens the input and hands a reader to ConvertWhole or ConvertInParts. Output files are created
// and filled as PendingFile objects first, and PlaceFiles gives them their names as the last step,
// so a failure before that places none. Whoever finds a problem reports it on standard error, and
// the status is passed back up as the return value.
constexpr int kMostParts = 99;

void Complain(const std::string& message) {
  plumbing::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
}

// Hands the status back so that a caller can report and return in one statement.
int ComplainWith(int status, const std::string& message) {
  Complain(message);
  return status;
}

std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash stays on, so a file name can be appended directly: out/prog gives out/, and prog gives
// an empty string, which leaves the file in the current directory.
std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Quoted(const std::string& path) { return "'" + plumbing::Printable(path) + "'"; }

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
// Any lstat failure counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

int RefuseIfExists(const std::string& path) {
  if (!Exists(path)) return kSucceeded;
  return ComplainWith(kTrouble, Quoted(path) + " exists; it was left as it is");
}

// FILE, with what its size tells before it is read: the fewest parts of
// 65,280 bytes it makes (a regular file's; its CR LF form can only make
// more), and how many of them are known to be all (read as it is).
struct Input {
  int fd = -1;
  int fewest_parts = 1;
  int known_parts = 1;
};

// Where --split writes: SCRIPT's directory, and its last part as a DOS base.
struct SplitTarget {
  std::string directory;
  std::string base;
};

// The run's names, settled before FILE is read.
struct Names {
  std::string name;    // the DOS name DEBUG re-creates
  std::string notice;  // told once the run succeeded, or empty
  std::optional<SplitTarget> split;
};

std::string PartName(const std::string& base, const char* letter, int number) {
  // Two digits keep the extension at three characters for numbers up to 99: base PROG with letter
  // D gives PROG.D07 for 7 and PROG.D12 for 12.
  return base + "." + letter + (number < 10 ? "0" : "") + std::to_string(number);
}

// "'FILE'", or "'FILE' in its CR LF form" with --text, whose size the file's
// does not tell.
std::string WhatIsConverted(const Options& options) {
  return Quoted(options.file) + (options.text ? " in its CR LF form (--text)" : "");
}

int TooLargeWithoutSplit(const Options& options) {
  return ComplainWith(kCannotRecreate, WhatIsConverted(options) + " is larger than 65,280 bytes, the most DEBUG "
                                       "holds: give --split to write it in parts; nothing was written");
}

int TooManyParts(const Options& options) {
  return ComplainWith(kCannotRecreate, WhatIsConverted(options) + " needs more than 99 parts of 65,280 bytes; "
                                       "nothing was written");
}

// Opens FILE: a directory is refused before anything else is said of it.
std::optional<Input> OpenInput(const Options& options) {
  Input input;
  input.fd = STDIN_FILENO;
  if (options.file != "-") input.fd = open(options.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (input.fd < 0) {
    Complain(Quoted(options.file) + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(input.fd, &info) != 0) return input;
  if (S_ISDIR(info.st_mode)) {
    Complain(Quoted(options.file) + ": " + std::strerror(EISDIR));
    if (input.fd != STDIN_FILENO) close(input.fd);
    return std::nullopt;
  }
  if (S_ISREG(info.st_mode)) {
    const off_t parts = (info.st_size + off_t{kMostBytesInScript} - 1) / off_t{kMostBytesInScript};
    input.fewest_parts = static_cast<int>(std::clamp<off_t>(parts, 1, kMostParts + 1));
    if (!options.text) input.known_parts = input.fewest_parts;
  }
  return input;
}

// The names, each checked; nullopt once a message has said what is wrong.
std::optional<Names> ChooseNames(const Options& options) {
  Names names;
  if (options.name) {
    std::string why;
    const std::optional<std::string> name = plumbing::CheckedDosName(*options.name, why);
    if (!name) {
      Complain("--name " + Quoted(*options.name) + " cannot be a DOS name: " + why);
      return std::nullopt;
    }
    names.name = *name;
  } else {
    const std::string own = LastPart(options.file);
    names.name = plumbing::MakeDosName(own);
    if (names.name != plumbing::UpperCased(own)) {
      names.notice = Quoted(own) + " is no DOS name: the script writes it as " + names.name;
    }
  }
  if (options.split) {
    std::string why;
    const std::optional<std::string> base = plumbing::CheckedDosBase(LastPart(*options.script), why);
    if (!base) {
      Complain("--split: " + Quoted(*options.script) + ": " + why);
      return std::nullopt;
    }
    names.split = SplitTarget{DirectoryPart(*options.script), *base};
  }
  return names;
}

// The names of part `number`: neither may be the file's own, and its script
// must not exist yet.
int CheckPart(const SplitTarget& target, const std::string& name, int number) {
  const std::string part = PartName(target.base, "P", number);
  const std::string script = PartName(target.base, "D", number);
  if (part == name || script == name) {
    return ComplainWith(kCannotRecreate, name + " is also the name of a part or a script; nothing was written");
  }
  return RefuseIfExists(target.directory + script);
}

// Every name the run will take, as far as they are known before FILE is
// read: all of them for a file whose size tells its parts, else the first
// part's and the batch file's, the others as their parts come.
int CheckNames(const Options& options, const Names& names, const Input& input) {
  if (!names.split) return options.script ? RefuseIfExists(*options.script) : kSucceeded;
  const SplitTarget& target = *names.split;
  if (target.base + ".BAT" == names.name) {
    return ComplainWith(kCannotRecreate, names.name + " is also the batch file's name; nothing was written");
  }
  for (int number = 1; number <= input.known_parts; ++number) {
    if (const int status = CheckPart(target, names.name, number); status != kSucceeded) return status;
  }
  return RefuseIfExists(target.directory + target.base + ".BAT");
}

// The script for one part, replayed before it is taken.
struct Script {
  std::string text;
  std::string problem;  // empty when the replay gave the part back
};

Script MakeScript(const std::string& part, const std::string& name) {
  Script script{ScriptFor(part, name), {}};
  // The replay gets the same name and bytes the script was made from; a caller must look at
  // `problem` before it uses `text`.
  script.problem = ReplayProblem(script.text, name, part);
  return script;
}

int ReplayFailed(const std::string& problem) {
  return ComplainWith(kTrouble, "internal error: the script does not give the file back (" + problem +
                                    "); nothing was written");
}

int WriteToStandardOutput(const std::string& text) {
  const int error = plumbing::WriteAll(STDOUT_FILENO, text).error;
  if (error == 0) return kSucceeded;
  return ComplainWith(kTrouble, std::string("cannot write to standard output: ") + std::strerror(error));
}

// A file written whole under its temporary name and closed.
int AddFile(std::vector<plumbing::PendingFile>& files, const std::string& path, const std::string& bytes) {
  plumbing::PendingFile& file = files.emplace_back(path);
  int error = file.Create();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Close();
  if (error == 0) return kSucceeded;
  return ComplainWith(kTrouble, Quoted(path) + ": " + std::strerror(error) + "; nothing was written");
}

// Every file given its name, or none of them. Each name was free when it was
// checked, before the run wrote it.
int PlaceFiles(std::vector<plumbing::PendingFile>& files) {
  size_t failed = 0;
  const int error = plumbing::PlaceAll(files, failed);
  if (error == 0) return kSucceeded;
  return ComplainWith(kTrouble, Quoted(files[failed].path()) + ": " + std::strerror(error) +
                                    (error == EEXIST ? " (it was made while this run wrote; nothing was written)"
                                                     : "; nothing was written"));
}

int ReadFailed(const Options& options, int error) {
  return ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(error));
}

int ConvertWhole(const Options& options, InputReader& input, const std::string& name) {
  const plumbing::NameWritten written = plumbing::NameDebugWrites(name);
  std::string part;
  bool more = false;
  int error = input.ReadPart(part, kMostBytesInScript);
  if (error == 0) error = input.HasMore(more);
  if (error != 0) return ReadFailed(options, error);
  if (more) return TooLargeWithoutSplit(options);
  const Script script = MakeScript(part, written.name);
  if (!script.problem.empty()) return ReplayFailed(script.problem);
  if (!options.script) return WriteToStandardOutput(script.text);
  std::vector<plumbing::PendingFile> files;
  const int status = AddFile(files, *options.script, script.text);
  return status == kSucceeded ? PlaceFiles(files) : status;
}

int ConvertInParts(const Options& options, const SplitTarget& target, const Input& known, InputReader& input,
                   const std::string& name) {
  std::vector<plumbing::PendingFile> files;
  std::vector<std::string> scripts;
  std::vector<std::string> parts;
  std::string part;
  for (bool more = true; more;) {
    if (const int error = input.ReadPart(part, kMostBytesInScript); error != 0) return ReadFailed(options, error);
    if (const int error = input.HasMore(more); error != 0) return ReadFailed(options, error);
    if (parts.size() == kMostParts) return TooManyParts(options);
    const int number = static_cast<int>(parts.size()) + 1;
    if (number > known.known_parts) {
      if (const int status = CheckPart(target, name, number); status != kSucceeded) return status;
    }
    parts.push_back(PartName(target.base, "P", number));
    scripts.push_back(PartName(target.base, "D", number));
    const Script script = MakeScript(part, parts.back());
    if (!script.problem.empty()) return ReplayFailed(script.problem);
    if (const int status = AddFile(files, target.directory + scripts.back(), script.text); status != kSucceeded) {
      return status;
    }
  }
  const std::string batch = target.directory + target.base + ".BAT";
  if (const int status = AddFile(files, batch, BatchFileFor(scripts, parts, name)); status != kSucceeded) {
    return status;
  }
  return PlaceFiles(files);
}

int Convert(const Options& options, const Input& known) {
  const std::optional<Names> names = ChooseNames(options);
  if (!names) return kCannotRecreate;
  // A file whose size alone is too much is refused before any reading;
  // standard input, and a text that grows as its line ends are made, are
  // found too large as they are read.
  if (known.fewest_parts > 1 && !options.split) return TooLargeWithoutSplit(options);
  if (known.fewest_parts > kMostParts) return TooManyParts(options);
  if (const int status = CheckNames(options, *names, known); status != kSucceeded) return status;
  InputReader input(known.fd, options.text);
  const int status = names->split ? ConvertInParts(options, *names->split, known, input, names->name)
                                  : ConvertWhole(options, input, names->name);
  if (status != kSucceeded) return status;
  if (!names->notice.empty()) Complain(names->notice);
  const plumbing::NameWritten written = plumbing::NameDebugWrites(names->name);
  if (!names->split && !written.rename_command.empty()) {
    Complain("DEBUG will not write " + names->name + ": the script writes " + written.name + "; on DOS, " +
             written.rename_command + " gives it its name");
  }
  return kSucceeded;
}

}  // namespace

int RunExact(const Options& options) {
  const std::optional<Input> input = OpenInput(options);
  if (!input) return kTrouble;
  const int status = Convert(options, *input);
  if (input->fd != STDIN_FILENO) close(input->fd);
  return status;
}

}  // namespace exact
