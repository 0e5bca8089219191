// hexscrib-fetch: brings a file from a DOS machine through DEBUG on a serial
// line, checked against DEBUG's own sums of it before it is written.
#include <string>
#include <vector>

#include "fetch/fetch_run.h"
#include "fetch/options.h"
#include "plumbing/command_line_replies.h"
#include "plumbing/version_text.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const fetch::ParsedArguments parsed = fetch::ParseArguments(arguments);
  switch (parsed.action) {
    case fetch::Action::kHelp:
      return plumbing::PrintToStandardOutput(fetch::kProgramName, fetch::HelpText());
    case fetch::Action::kVersion:
      return plumbing::PrintToStandardOutput(fetch::kProgramName,
                                             plumbing::VersionText(fetch::kProgramName, HEXSCRIB_VERSION));
    case fetch::Action::kUsageError:
      return plumbing::TellUsageError(fetch::kProgramName, parsed.error);
    case fetch::Action::kFetch:
      break;
  }
  return fetch::RunFetch(parsed.options);
}
