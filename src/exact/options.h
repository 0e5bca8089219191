// The command line of hexscrib-exact: hexscrib-exact [OPTIONS] FILE [SCRIPT],
// parsed as Linux tools parse theirs (plumbing/option_reader.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exact {

inline constexpr std::string_view kProgramName = "hexscrib-exact";

struct Options {
  std::string file;                   // "-" for standard input
  std::optional<std::string> script;  // none, or "-": the script goes to standard output
  std::optional<std::string> name;    // --name: the name DEBUG writes
  bool split = false;                 // --split: SCRIPT is a base name
  bool text = false;                  // --text: LF alone becomes CR LF
};

enum class Action { kConvert, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Action action = Action::kUsageError;
  Options options;
  // For kUsageError; empty where getopt_long has told the error on standard
  // error already.
  std::string error;
};

// The arguments after the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

}  // namespace exact
