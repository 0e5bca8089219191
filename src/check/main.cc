// hexscrib-check: tells whether DEBUG re-creates a file from a DEBUG script.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/arguments.h"
#include "check/check_run.h"
#include "check/ending_signals.h"
#include "check/files.h"
#include "check/pending_file.h"
#include "check/report.h"

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kTrouble = 2;

void Complain(const std::string& message) {
  check::WriteAll(STDERR_FILENO, std::string(check::kProgramName) + ": " + message + "\n");
}

int PrintOn(int fd, const std::string& text) {
  if (check::WriteAll(fd, text)) return kPassed;
  Complain(std::string("cannot write the output: ") + std::strerror(errno));
  return kTrouble;
}

std::string LabelOf(const std::string& path) { return path == "-" ? "(standard input)" : check::Printable(path); }

// Writes the re-created file where -o says: to standard output for "-",
// else as a new file.
int WriteRecreated(const std::string& output, const check::CheckResult& result) {
  const bool to_standard_output = output == "-";
  if (!result.recreated) {
    Complain((to_standard_output ? std::string("(standard output)") : check::Printable(output)) +
             " not written: " + result.no_recreated_reason);
    return kFailed;
  }
  if (to_standard_output) return PrintOn(STDOUT_FILENO, *result.recreated);
  const std::string failure = check::CreateNewFile(output, *result.recreated);
  if (failure.empty()) return kPassed;
  Complain(check::Printable(failure));
  return kTrouble;
}

int Check(const check::Options& options) {
  check::CheckRequest request;
  const check::FileRead script = check::ReadScript(options.script);
  if (!script.ok) {
    Complain(script.error);
    return kTrouble;
  }
  request.script_label = LabelOf(options.script);
  request.script = script.bytes;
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
  if (!report.Flush()) {
    Complain(std::string("cannot write the output: ") + std::strerror(report.error()));
    return kTrouble;
  }
  if (options.output) {
    const int written = WriteRecreated(*options.output, result);
    if (written != kPassed) return written;
  }
  return result.passed ? kPassed : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  check::RemoveNotedFilesOnEndingSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const check::ParsedArguments parsed = check::ParseArguments(arguments);
  switch (parsed.action) {
    case check::Action::kHelp:
      return PrintOn(STDOUT_FILENO, check::HelpText());
    case check::Action::kVersion:
      return PrintOn(STDOUT_FILENO, check::VersionText(check::kProgramName, HEXSCRIB_VERSION));
    case check::Action::kUsageError:
      if (!parsed.error.empty()) Complain(parsed.error);
      check::WriteAll(STDERR_FILENO, "Try '" + std::string(check::kProgramName) + " --help' for more information.\n");
      return kTrouble;
    case check::Action::kCheck:
      break;
  }
  return Check(parsed.options);
}
