// hexscrib-send: delivers a file to a DOS machine through DEBUG on a serial
// line, checked in DOS memory before DEBUG writes it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "plumbing/version_text.h"
#include "plumbing/write_all.h"
#include "send/options.h"
#include "send/send_run.h"

namespace {

int PrintHelpOrVersion(const std::string& text) {
  const int error = plumbing::WriteAll(STDOUT_FILENO, text).error;
  if (error == 0) return send::kDelivered;
  plumbing::WriteAll(STDERR_FILENO, std::string(send::kProgramName) + ": cannot write to standard output: " +
                                        std::strerror(error) + "\n");
  return send::kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const send::ParsedArguments parsed = send::ParseArguments(arguments);
  const std::string program(send::kProgramName);
  switch (parsed.action) {
    case send::Action::kHelp:
      return PrintHelpOrVersion(send::HelpText());
    case send::Action::kVersion:
      return PrintHelpOrVersion(plumbing::VersionText(send::kProgramName, HEXSCRIB_VERSION));
    case send::Action::kUsageError:
      if (!parsed.error.empty()) plumbing::WriteAll(STDERR_FILENO, program + ": " + parsed.error + "\n");
      plumbing::WriteAll(STDERR_FILENO, "Try '" + program + " --help' for more information.\n");
      return send::kTrouble;
    case send::Action::kSend:
      break;
  }
  return send::RunSend(parsed.options);
}
