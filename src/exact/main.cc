// hexscrib-exact: writes a DEBUG script that gives any file back byte for byte.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "check/arguments.h"
#include "check/ending_signals.h"
#include "check/files.h"
#include "exact/exact_run.h"
#include "exact/options.h"

namespace {

int PrintHelpOrVersion(const std::string& text) {
  if (check::WriteAll(STDOUT_FILENO, text)) return exact::kSucceeded;
  check::WriteAll(STDERR_FILENO, std::string(exact::kProgramName) + ": cannot write to standard output: " +
                                     std::strerror(errno) + "\n");
  return exact::kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal that ends the run, a closed pipe's included, first removes the
  // files being written.
  check::RemoveNotedFilesOnEndingSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const exact::ParsedArguments parsed = exact::ParseArguments(arguments);
  const std::string program(exact::kProgramName);
  switch (parsed.action) {
    case exact::Action::kHelp:
      return PrintHelpOrVersion(exact::HelpText());
    case exact::Action::kVersion:
      return PrintHelpOrVersion(check::VersionText(exact::kProgramName, HEXSCRIB_VERSION));
    case exact::Action::kUsageError:
      if (!parsed.error.empty()) check::WriteAll(STDERR_FILENO, program + ": " + parsed.error + "\n");
      check::WriteAll(STDERR_FILENO, "Try '" + program + " --help' for more information.\n");
      return exact::kTrouble;
    case exact::Action::kConvert:
      break;
  }
  return exact::RunExact(parsed.options);
}
