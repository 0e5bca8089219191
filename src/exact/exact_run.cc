// The run: names first, then the parts, then the files.
#include "exact/exact_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check/files.h"
#include "check/report.h"
#include "exact/dos_names.h"
#include "exact/input.h"
#include "exact/replay_check.h"
#include "exact/script_text.h"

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
  check::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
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

std::string Quoted(const std::string& path) { return "'" + check::Printable(path) + "'"; }

// The DOS name of the file DEBUG re-creates: --name, or FILE's own made one.
std::optional<std::string> ChooseName(const Options& options) {
  // A name the user gave is never altered beyond its case: if it does not fit, the run ends. Only
  // a name derived from FILE is repaired.
  if (options.name) {
    std::string why;
    std::optional<std::string> name = CheckedDosName(*options.name, why);
    if (!name) Complain("--name " + Quoted(*options.name) + " cannot be a DOS name: " + why);
    return name;
  }
  const std::string own = LastPart(options.file);
  std::string name = MakeDosName(own);
  // Comparing with the upper-cased name keeps a mere change of case quiet: readme.txt gives no
  // message, but "my file.txt" is reported as MYFILE.TXT.
  if (name != UpperCased(own)) Complain(Quoted(own) + " is no DOS name: the script writes it as " + name);
  return name;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
// Any lstat failure counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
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
  if (check::WriteAll(STDOUT_FILENO, text)) return kSucceeded;
  return ComplainWith(kTrouble, std::string("cannot write to standard output: ") + std::strerror(errno));
}

// Every file written whole, then given its name, or none of them.
int PlaceFiles(std::vector<check::PendingFile>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const int error = files[i].Place();
    if (error == 0) continue;
    // Only the files placed before the failing one are withdrawn: if the third fails, the first
    // two are taken back.
    for (size_t j = 0; j < i; ++j) files[j].Withdraw();
    return ComplainWith(kTrouble, Quoted(files[i].path()) + ": " + std::strerror(error) +
                                      (error == EEXIST ? " (it was made while this run wrote; nothing was written)"
                                                       : "; nothing was written"));
  }
  return kSucceeded;
}

int AddFile(std::vector<check::PendingFile>& files, const std::string& path, const std::string& bytes) {
  // The reference holds only until the next emplace_back, which may move the vector's elements.
  // The file is not placed here; that waits until every file has been written.
  check::PendingFile& file = files.emplace_back(path);
  int error = file.Create();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) return kSucceeded;
  return ComplainWith(kTrouble, Quoted(path) + ": " + std::strerror(error) + "; nothing was written");
}

int TooLargeWithoutSplit(const Options& options) {
  // The limit is spelled out in the message, so it has to be changed together with
  // kMostBytesInScript. The same goes for the next function, which also spells out kMostParts.
  return ComplainWith(kCannotRecreate, Quoted(options.file) + " is larger than 65,280 bytes, the most DEBUG "
                                       "holds: give --split to write it in parts; nothing was written");
}

int TooManyParts(const Options& options) {
  return ComplainWith(kCannotRecreate, Quoted(options.file) + " needs more than 99 parts of 65,280 bytes; "
                                       "nothing was written");
}

int ConvertWhole(const Options& options, InputReader& input, const std::string& name) {
  const NameWritten written = NameDebugWrites(name);
  std::string part;
  bool more = false;
  int error = input.ReadPart(part, kMostBytesInScript);
  // ReadPart stops at the limit without telling whether input is left. An input of exactly
  // kMostBytesInScript bytes passes, and one byte more sets `more`.
  if (error == 0) error = input.HasMore(more);
  if (error != 0) return ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(error));
  if (more) return TooLargeWithoutSplit(options);
  // The script and its replay use the name DEBUG can write, which differs from `name` for .EXE and
  // .HEX.
  const Script script = MakeScript(part, written.name);
  if (!script.problem.empty()) return ReplayFailed(script.problem);
  int status = kSucceeded;
  if (options.script) {
    std::vector<check::PendingFile> files;
    status = AddFile(files, *options.script, script.text);
    if (status == kSucceeded) status = PlaceFiles(files);
  } else {
    status = WriteToStandardOutput(script.text);
  }
  // The renaming advice is given only once the script is really out. It goes to standard error, so
  // it cannot mix with a script on standard output.
  if (status == kSucceeded && !written.rename_command.empty()) {
    Complain("DEBUG will not write " + name + ": the script writes " + written.name + "; on DOS, " +
             written.rename_command + " gives it its name");
  }
  return status;
}

std::string PartName(const std::string& base, const char* letter, int number) {
  // Two digits keep the extension at three characters for numbers up to 99: base PROG with letter
  // D gives PROG.D07 for 7 and PROG.D12 for 12.
  return base + "." + letter + (number < 10 ? "0" : "") + std::to_string(number);
}

// Where --split writes: SCRIPT's directory, and its last part as a DOS base.
struct SplitTarget {
  std::string directory;
  std::string base;
};

int ConvertInParts(const Options& options, const SplitTarget& target, InputReader& input,
                   const std::string& name) {
  const std::string& base = target.base;
  const std::string& directory = target.directory;
  std::vector<check::PendingFile> files;
  std::vector<std::string> scripts;
  std::vector<std::string> parts;
  std::string part;
  // Starting with `more` true gives an empty input one part, and so one script.
  for (bool more = true; more;) {
    if (const int error = input.ReadPart(part, kMostBytesInScript); error != 0) {
      return ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(error));
    }
    if (const int error = input.HasMore(more); error != 0) {
      return ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(error));
    }
    // Tested after reading, when this part is not yet in the list: 99 parts are accepted, and a
    // hundredth pass, begun only because input was left, is refused.
    if (parts.size() == kMostParts) return TooManyParts(options);
    const int number = static_cast<int>(parts.size()) + 1;
    parts.push_back(PartName(base, "P", number));
    scripts.push_back(PartName(base, "D", number));
    // On DOS the parts, the scripts and the re-created file would share these names. The test
    // covers only numbers really used: with base PROG, the name PROG.P05 clashes only if the input
    // reaches a fifth part.
    if (parts.back() == name || scripts.back() == name) {
      return ComplainWith(kCannotRecreate, name + " is also the name of a part or a script; nothing was written");
    }
    // Part names end in P and two digits, never in .EXE or .HEX, so they need no NameDebugWrites.
    const Script script = MakeScript(part, parts.back());
    if (!script.problem.empty()) return ReplayFailed(script.problem);
    if (const int status = AddFile(files, directory + scripts.back(), script.text); status != kSucceeded) {
      return status;
    }
  }
  const std::string batch = base + ".BAT";
  if (batch == name) return ComplainWith(kCannotRecreate, name + " is also the batch file's name; nothing was written");
  // The batch file comes last because it needs the full lists. They hold bare DOS names; the
  // directory is used only for the paths written here.
  if (const int status = AddFile(files, directory + batch, BatchFileFor(scripts, parts, name)); status != kSucceeded) {
    return status;
  }
  return PlaceFiles(files);
}

// The files the run would write, none of which may be there.
std::vector<std::string> TargetsOf(const Options& options, const std::optional<SplitTarget>& split) {
  // The number of parts is not known before reading, so only the first script and the batch file
  // can be named here. An existing later script shows up when the files are placed.
  if (split) return {split->directory + PartName(split->base, "D", 1), split->directory + split->base + ".BAT"};
  if (options.script) return {*options.script};
  return {};
}

}  // namespace

int RunExact(const Options& options) {
  const std::optional<std::string> name = ChooseName(options);
  if (!name) return kCannotRecreate;
  std::optional<SplitTarget> split;
  if (options.split) {
    std::string why;
    // options.script is read without a test, so --split must always come with a script path.
    const std::optional<std::string> base = CheckedDosBase(LastPart(*options.script), why);
    if (!base) return ComplainWith(kCannotRecreate, "--split: " + Quoted(*options.script) + ": " + why);
    split = SplitTarget{DirectoryPart(*options.script), *base};
  }
  // Found here, an existing file costs no reading; it is looked for again
  // as each file takes its name.
  for (const std::string& target : TargetsOf(options, split)) {
    if (Exists(target)) return ComplainWith(kTrouble, Quoted(target) + " exists; it was left as it is");
  }
  int fd = STDIN_FILENO;
  if (options.file != "-") {
    // O_NOCTTY keeps a terminal given as FILE from becoming the controlling terminal.
    fd = open(options.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(errno));
  }
  // A file whose size alone is too much is refused before any reading;
  // standard input, and a text that grows as its line ends are made, are
  // found too large as they are read.
  struct stat info {};
  // If fstat fails, both early refusals are skipped and the reader finds any trouble itself.
  const bool known = fstat(fd, &info) == 0;
  // With the figures in the messages, the limit for --split is 99 * 65,280 = 6,462,720 bytes.
  const off_t most = options.split ? off_t{kMostParts} * off_t{kMostBytesInScript} : off_t{kMostBytesInScript};
  int status = kSucceeded;
  if (known && S_ISDIR(info.st_mode)) {
    status = ComplainWith(kTrouble, Quoted(options.file) + ": " + std::strerror(EISDIR));
  } else if (known && S_ISREG(info.st_mode) && info.st_size > most) {
    status = options.split ? TooManyParts(options) : TooLargeWithoutSplit(options);
  } else {
    InputReader input(fd, options.text);
    status = split ? ConvertInParts(options, *split, input, *name) : ConvertWhole(options, input, *name);
  }
  // Standard input was not opened here, so it is left open.
  if (fd != STDIN_FILENO) close(fd);
  return status;
}

}  // namespace exact
