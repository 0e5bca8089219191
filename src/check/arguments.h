// The command line of hexscrib-check: hexscrib-check [-o FILE] SCRIPT [ORIGINAL],
// --help and --version, in the manner of Linux tools.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

inline constexpr std::string_view kProgramName = "hexscrib-check";

struct Options {
  std::string script;  // "-" for standard input
  std::optional<std::string> original;
  std::optional<std::string> output;  // -o FILE
};

enum class Action { kCheck, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Action action = Action::kUsageError;
  Options options;
  std::string error;  // for kUsageError
};

// The arguments after the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();
// `version` is the package's.
std::string VersionText(std::string_view version);

}  // namespace check
