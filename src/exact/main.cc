// hexscrib-exact: writes a DEBUG script that gives any file back byte for byte.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "exact/exact_run.h"
#include "exact/options.h"
#include "plumbing/ending_signals.h"
#include "plumbing/version_text.h"
#include "plumbing/write_all.h"

namespace {

int PrintHelpOrVersion(const std::string& text) {
  const int error = plumbing::WriteAll(STDOUT_FILENO, text).error;
  if (error == 0) return exact::kSucceeded;
  plumbing::WriteAll(STDERR_FILENO, std::string(exact::kProgramName) + ": cannot write to standard output: " +
                                        std::strerror(error) + "\n");
  return exact::kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal that ends the run, a closed pipe's included, first removes the
  // files being written.
  plumbing::RemoveNotedFilesOnEndingSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const exact::ParsedArguments parsed = exact::ParseArguments(arguments);
  const std::string program(exact::kProgramName);
  switch (parsed.action) {
    case exact::Action::kHelp:
      return PrintHelpOrVersion(exact::HelpText());
    case exact::Action::kVersion:
      return PrintHelpOrVersion(plumbing::VersionText(exact::kProgramName, HEXSCRIB_VERSION));
    case exact::Action::kUsageError:
      if (!parsed.error.empty()) plumbing::WriteAll(STDERR_FILENO, program + ": " + parsed.error + "\n");
      plumbing::WriteAll(STDERR_FILENO, "Try '" + program + " --help' for more information.\n");
      return exact::kTrouble;
    case exact::Action::kConvert:
      break;
  }
  return exact::RunExact(parsed.options);
}
