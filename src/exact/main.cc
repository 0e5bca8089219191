// hexscrib-exact: writes a DEBUG script that gives any file back byte for byte.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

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
  // A closed pipe or a file-size limit is a failed write, reported, and the
  // files being written are removed, rather than the signal ending the run
  // with them left behind.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  check::RemovePendingFilesOnSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const exact::ParsedArguments parsed = exact::ParseArguments(arguments);
  switch (parsed.action) {
    case exact::Action::kHelp:
      return PrintHelpOrVersion(exact::HelpText());
    case exact::Action::kVersion:
      return PrintHelpOrVersion(exact::VersionText(HEXSCRIB_VERSION));
    case exact::Action::kUsageError:
      check::WriteAll(STDERR_FILENO, std::string(exact::kProgramName) + ": " + parsed.error + "\nTry '" +
                                         std::string(exact::kProgramName) + " --help' for more information.\n");
      return exact::kTrouble;
    case exact::Action::kConvert:
      break;
  }
  return exact::RunExact(parsed.options);
}
