#include "fetch/fetch_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "fetch/dos_path.h"
#include "fetch/fetching.h"
#include "line/debug_on_line.h"
#include "line/progress.h"
#include "plumbing/pending_file.h"
#include "plumbing/printable.h"
#include "plumbing/stop_signals.h"
#include "plumbing/write_all.h"

namespace fetch {
namespace {

int Complain(int status, const std::string& message) {
  plumbing::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
  return status;
}

std::string Quoted(const std::string& text) { return "'" + plumbing::Printable(text) + "'"; }

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Opens the line, finds DEBUG and reads the file; the status.
int Converse(const Options& options, const DosPath& path, std::string& bytes) {
  const line::DebugOnLine debug =
      line::FindDebug(kProgramName, options.line, line::LineSettings{options.baud, options.rtscts});
  if (!debug.session) {
    Complain(kTrouble, debug.problem + (debug.stopped && debug.line ? "; nothing was asked" : ""));
    return debug.stopped ? kStopped : kTrouble;
  }
  Fetching fetching(path, options.stay, *debug.session);
  const int status = fetching.Run();
  if (status == kFetched) bytes = fetching.bytes();
  return status;
}

// The checked bytes into the file made at the start, which then takes its
// name, unless a signal came first or something took the name meanwhile.
int PlaceFile(plumbing::PendingFile& file, const std::string& bytes) {
  int error = file.Write(bytes);
  if (error == 0) error = file.Close();
  if (error != 0) return Complain(kTrouble, Quoted(file.path()) + ": " + std::strerror(error) + "; nothing was written");
  if (plumbing::NotedSignal() != 0) return kStopped;
  error = file.Place();
  if (error == EEXIST) {
    return Complain(kTrouble, Quoted(file.path()) + " was made while this run fetched; it was left as it is");
  }
  if (error != 0) return Complain(kTrouble, Quoted(file.path()) + ": " + std::strerror(error) + "; nothing was written");
  file.Keep();
  return kFetched;
}

int Fetch(const Options& options) {
  DosPath path;
  std::string why;
  if (CheckDosPath(options.dos_name, path, why) != PathRefusal::kNone) {
    return Complain(kCannotFetch, why + "; nothing was asked");
  }
  const std::string target = options.file.value_or(DefaultFileName(path));
  const bool to_output = target == "-";
  std::optional<plumbing::PendingFile> file;
  if (!to_output) {
    if (Exists(target)) return Complain(kTrouble, Quoted(target) + " exists; it was left as it is");
    file.emplace(target);
    if (const int error = file->Create(); error != 0) {
      return Complain(kTrouble, Quoted(target) + ": " + std::strerror(error) + "; nothing was asked");
    }
  }
  std::string bytes;
  const int status = Converse(options, path, bytes);
  if (status != kFetched) return status;
  if (to_output) {
    if (const int error = plumbing::WriteAll(STDOUT_FILENO, bytes).error; error != 0) {
      return Complain(kTrouble, std::string("cannot write to standard output: ") + std::strerror(error));
    }
  } else if (const int placed = PlaceFile(*file, bytes); placed != kFetched) {
    return placed;
  }
  return Complain(kFetched, (to_output ? std::string("standard output") : plumbing::Printable(target)) + ": " +
                                line::Grouped(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes") +
                                " fetched from DOS and checked");
}

}  // namespace

int RunFetch(const Options& options) {
  plumbing::NoteEndingSignals();
  const int status = Fetch(options);
  // The line is closed and put back, and the temporary file removed, by now.
  if (status == kStopped) plumbing::EndByNotedSignal();
  return status == kStopped ? kTrouble : status;
}

}  // namespace fetch
