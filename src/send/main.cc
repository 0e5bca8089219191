// hexscrib-send: delivers a file to a DOS machine through DEBUG on a serial
// line, checked in DOS memory before DEBUG writes it.
#include <string>
#include <vector>

#include "plumbing/command_line_replies.h"
#include "plumbing/version_text.h"
#include "send/options.h"
#include "send/send_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const send::ParsedArguments parsed = send::ParseArguments(arguments);
  switch (parsed.action) {
    case send::Action::kHelp:
      return plumbing::PrintToStandardOutput(send::kProgramName, send::HelpText());
    case send::Action::kVersion:
      return plumbing::PrintToStandardOutput(send::kProgramName,
                                             plumbing::VersionText(send::kProgramName, HEXSCRIB_VERSION));
    case send::Action::kUsageError:
      return plumbing::TellUsageError(send::kProgramName, parsed.error);
    case send::Action::kSend:
      break;
  }
  return send::RunSend(parsed.options);
}
