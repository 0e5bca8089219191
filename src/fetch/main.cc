// hexscrib-fetch: brings a file from a DOS machine through DEBUG on a serial
// line, checked against DEBUG's own sums of it before it is written.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fetch/fetch_run.h"
#include "fetch/fetching.h"
#include "fetch/options.h"
#include "plumbing/version_text.h"
#include "plumbing/write_all.h"

namespace {

int PrintHelpOrVersion(const std::string& text) {
  const int error = plumbing::WriteAll(STDOUT_FILENO, text).error;
  if (error == 0) return fetch::kFetched;
  plumbing::WriteAll(STDERR_FILENO, std::string(fetch::kProgramName) + ": cannot write to standard output: " +
                                        std::strerror(error) + "\n");
  return fetch::kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const fetch::ParsedArguments parsed = fetch::ParseArguments(arguments);
  const std::string program(fetch::kProgramName);
  switch (parsed.action) {
    case fetch::Action::kHelp:
      return PrintHelpOrVersion(fetch::HelpText());
    case fetch::Action::kVersion:
      return PrintHelpOrVersion(plumbing::VersionText(fetch::kProgramName, HEXSCRIB_VERSION));
    case fetch::Action::kUsageError:
      if (!parsed.error.empty()) plumbing::WriteAll(STDERR_FILENO, program + ": " + parsed.error + "\n");
      plumbing::WriteAll(STDERR_FILENO, "Try '" + program + " --help' for more information.\n");
      return fetch::kTrouble;
    case fetch::Action::kFetch:
      break;
  }
  return fetch::RunFetch(parsed.options);
}
