// hexscrib-exact: writes a DEBUG script that gives any file back byte for byte.
#include <string>
#include <vector>

#include "exact/exact_run.h"
#include "exact/options.h"
#include "plumbing/command_line_replies.h"
#include "plumbing/ending_signals.h"
#include "plumbing/version_text.h"

int main(int argc, char** argv) {
  // A signal that ends the run, a closed pipe's included, first removes the
  // files being written.
  plumbing::RemoveNotedFilesOnEndingSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const exact::ParsedArguments parsed = exact::ParseArguments(arguments);
  switch (parsed.action) {
    case exact::Action::kHelp:
      return plumbing::PrintToStandardOutput(exact::kProgramName, exact::HelpText());
    case exact::Action::kVersion:
      return plumbing::PrintToStandardOutput(exact::kProgramName,
                                             plumbing::VersionText(exact::kProgramName, HEXSCRIB_VERSION));
    case exact::Action::kUsageError:
      return plumbing::TellUsageError(exact::kProgramName, parsed.error);
    case exact::Action::kConvert:
      break;
  }
  return exact::RunExact(parsed.options);
}
