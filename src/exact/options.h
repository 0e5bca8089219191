// The command line of hexscrib-exact: hexscrib-exact [OPTIONS] FILE [SCRIPT],
// in the manner of Linux tools.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exact {

inline constexpr std::string_view kProgramName = "hexscrib-exact";

struct Options {
  std::string file;                   // "-" for standard input
  std::optional<std::string> script;  // none: the script goes to standard output
  std::optional<std::string> name;    // --name: the name DEBUG writes
  bool split = false;                 // --split: SCRIPT is a base name
  bool text = false;                  // --text: LF alone becomes CR LF
};

enum class Action { kConvert, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Action action = Action::kUsageError;
  Options options;
  std::string error;  // for kUsageError
};

// The arguments after the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// `version` is the package's.
std::string HelpText();
std::string VersionText(std::string_view version);

}  // namespace exact
