// The command line of hexscrib-fetch: hexscrib-fetch [OPTIONS] LINE DOSNAME
// [FILE], parsed as Linux tools parse theirs (plumbing/option_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fetch {

inline constexpr std::string_view kProgramName = "hexscrib-fetch";

struct Options {
  std::string line;                 // a terminal device, tcp:HOST:PORT or tcp-listen:PORT
  std::string dos_name;             // the file on DOS, as N takes it
  std::optional<std::string> file;  // where it goes; - for the standard output
  uint32_t baud = 9600;             // --baud, for a terminal device
  bool rtscts = false;              // --rtscts: hardware flow control
  bool stay = false;                // --stay: DEBUG is left at its prompt
};

enum class Action { kFetch, kHelp, kVersion, kUsageError };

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

}  // namespace fetch
