// The command line of hexscrib-check: hexscrib-check [OPTIONS] SCRIPT
// [ORIGINAL], parsed as Linux tools parse theirs (option_reader.h).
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
  bool text = false;                  // --text: ORIGINAL is compared in its CR LF form
};

enum class Action { kCheck, kHelp, kVersion, kUsageError };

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

}  // namespace check
