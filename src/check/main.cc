// hexscrib-check: tells whether DEBUG re-creates a file from a DEBUG script.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/arguments.h"
#include "check/check_run.h"
#include "check/files.h"
#include "plumbing/ending_signals.h"
#include "plumbing/pending_file.h"
#include "plumbing/printable.h"
#include "plumbing/version_text.h"
#include "plumbing/write_all.h"

namespace {

// The exit statuses: 1 when the check does not pass or leaves no file to write, 2 when input
// cannot be read, output cannot be written or the arguments are wrong.
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kTrouble = 2;

// The result of the write is dropped: with standard error gone there is nowhere left to report to.
void Complain(const std::string& message) {
  plumbing::WriteAll(STDERR_FILENO, std::string(check::kProgramName) + ": " + message + "\n");
}

int PrintOn(int fd, const std::string& text) {
  const int error = plumbing::WriteAll(fd, text).error;
  if (error == 0) return kPassed;
  Complain(std::string("cannot write the output: ") + std::strerror(error));
  return kTrouble;
}

std::string LabelOf(const std::string& path) { return path == "-" ? "(standard input)" : plumbing::Printable(path); }

// Writes the re-created file where -o says: to standard output for "-",
// else as a new file.
int WriteRecreated(const std::string& output, const check::CheckResult& result) {
  const bool to_standard_output = output == "-";
  // Nothing to write counts as a failed check, not as trouble, and neither standard output nor the
  // named file is touched.
  if (!result.recreated) {
    Complain((to_standard_output ? std::string("(standard output)") : plumbing::Printable(output)) +
             " not written: " + result.no_recreated_reason);
    return kFailed;
  }
  if (to_standard_output) return PrintOn(STDOUT_FILENO, *result.recreated);
  const std::string failure = plumbing::CreateNewFile(output, *result.recreated);
  if (failure.empty()) return kPassed;
  Complain(plumbing::Printable(failure));
  return kTrouble;
}

// Both inputs are read before the report begins, so an unreadable one ends the run with status 2
// and no report line.
int Check(const check::Options& options) {
  check::CheckRequest request;
  const check::FileRead script = check::ReadScript(options.script);
  if (!script.ok) {
    Complain(script.error);
    return kTrouble;
  }
  request.script_label = LabelOf(options.script);
  request.script = script.bytes;
  // Declared outside the block below because the request keeps pointers into it, which must stay
  // good until RunCheck returns.
  check::OriginalRead original;
  if (options.original) {
    original = check::ReadOriginalFile(*options.original, options.text);
    if (!original.ok) {
      Complain(original.error);
      return kTrouble;
    }
    request.original_label = LabelOf(*options.original) + (options.text ? " (with CR LF line ends)" : "");
    request.original = &original.original;
    if (original.as_dos_text) request.original_as_dos_text = &*original.as_dos_text;
  }
  // With -o -, the re-created file goes to standard output, as Linux tools
  // take "-", and the report to standard error, apart from it.
  check::BufferedOutput report(options.output == "-" ? STDERR_FILENO : STDOUT_FILENO);
  const check::CheckResult result = check::RunCheck(request, [&](std::string_view line) {
    report.Add(line);
    report.Add("\n");
  });
  // The report's last part, under one block, is still held here and would be lost without this
  // call. It also returns false for a block that failed earlier, so this one test covers the whole
  // report, and no file is created after a failed one.
  if (!report.Flush()) {
    Complain(std::string("cannot write the output: ") + std::strerror(report.error()));
    return kTrouble;
  }
  if (options.output) {
    const int written = WriteRecreated(*options.output, result);
    // A file written well does not hide the verdict: when the check did not pass, the status is
    // still 1.
    if (written != kPassed) return written;
  }
  return result.passed ? kPassed : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Stands first so that it is in place before CreateNewFile can run.
  plumbing::RemoveNotedFilesOnEndingSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const check::ParsedArguments parsed = check::ParseArguments(arguments);
  switch (parsed.action) {
    case check::Action::kHelp:
      return PrintOn(STDOUT_FILENO, check::HelpText());
    case check::Action::kVersion:
      return PrintOn(STDOUT_FILENO, plumbing::VersionText(check::kProgramName, HEXSCRIB_VERSION));
    case check::Action::kUsageError:
      // Without an error text, the hint below is all that is printed.
      if (!parsed.error.empty()) Complain(parsed.error);
      plumbing::WriteAll(STDERR_FILENO, "Try '" + std::string(check::kProgramName) + " --help' for more information.\n");
      return kTrouble;
    case check::Action::kCheck:
      break;
  }
  return Check(parsed.options);
}
