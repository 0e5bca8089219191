// The command line of hexscrib-send: hexscrib-send [OPTIONS] FILE LINE,
// parsed as Linux tools parse theirs (plumbing/option_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace send {

inline constexpr std::string_view kProgramName = "hexscrib-send";

struct Options {
  std::string file;
  std::string line;                  // a terminal device, tcp:HOST:PORT or tcp-listen:PORT
  std::optional<std::string> name;   // --name: the name DEBUG writes
  uint32_t baud = 9600;              // --baud, for a terminal device
  bool rtscts = false;               // --rtscts: hardware flow control
  bool replace = false;              // --replace: a file of that name on DOS is replaced
  bool stay = false;                 // --stay: DEBUG is left at its prompt
  bool fast = false;                 // --fast: raw bytes to a receiver of our own
  uint16_t port_base = 0x3F8;        // --port-base: the DOS side's UART for --fast
};

enum class Action { kSend, kHelp, kVersion, kUsageError };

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

}  // namespace send
