// Options first or anywhere among the operands, "--" ending them, "-" an
// operand; --help and --version win over everything else, as usual.
#include "check/arguments.h"

namespace check {
namespace {

// Turns the argument list into one ParsedArguments: an action with its options, or a usage error
// with its message. ParseArguments first looks through the list for help and version requests,
// then sorts the arguments into options and operands, and checks the operand count last. The first
// problem met ends the parse, so a bad option is reported before a missing SCRIPT.
ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

// The length test makes "-" an operand and also keeps front() from being called on an empty
// argument, which counts as an operand too.
bool IsOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  // This pass does not know which arguments are option values, so "-o --help" shows the help. It
  // stops at "--", after which "--help" is an ordinary operand.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help") return {Action::kHelp, {}, {}};
    if (argument == "--version") return {Action::kVersion, {}, {}};
  }
  Options options;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || !IsOption(argument)) {
      operands.push_back(argument);
      continue;
    }
    // Only the first "--" is dropped; a second one finds options_ended set and becomes an operand.
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::optional<std::string> output;
    if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) return UsageError("option '" + argument + "' needs a FILE");
      // The next argument is taken whatever it looks like, so "-o -" yields "-", and the increment
      // keeps the loop from seeing it again.
      output = arguments[++i];
    } else if (argument.starts_with("--output=")) {
      // Skips the nine characters of "--output=". Nothing may follow them, and the empty value is
      // then refused below.
      output = argument.substr(9);
    } else if (argument.starts_with("-o")) {
      // A bare "-o" was matched above, so at least one character is left: "-oout.bin" gives
      // "out.bin", and "-o=x" gives "=x" with the sign kept.
      output = argument.substr(2);
    } else {
      return UsageError("unknown option '" + argument + "'");
    }
    // Tests the value stored by an earlier round, so both spellings count together: "-o a
    // --output=b" is refused.
    if (options.output) return UsageError("-o may be given only once");
    if (output->empty()) return UsageError("-o needs a FILE name that is not empty");
    options.output = std::move(output);
  }
  if (operands.empty()) return UsageError("missing SCRIPT");
  if (operands.size() > 2) return UsageError("too many operands: '" + operands[2] + "'");
  // Standard input can be read through only once, so it cannot supply both files.
  if (operands.size() == 2 && operands[0] == "-" && operands[1] == "-") {
    return UsageError("SCRIPT and ORIGINAL cannot both be standard input");
  }
  options.script = operands[0];
  if (operands.size() == 2) options.original = operands[1];
  return {Action::kCheck, std::move(options), {}};
}

std::string HelpText() {
  // The raw string starts right after the parenthesis, so the text has no blank first line, and
  // its line breaks are printed as they stand here.
  return R"(Usage: hexscrib-check [-o FILE] SCRIPT [ORIGINAL]
Tell whether DEBUG re-creates a file from SCRIPT, a DEBUG script such as
hexscrib writes, by replaying the script as two generations of DEBUG do: the
older one, which keeps 79 characters of a command line, and the newer one,
which takes up to 253.

The report, on standard output, has one line for every place where DEBUG
would refuse or lose something (SCRIPT:LINE: what happens), one for each file
DEBUG writes (its name, length and SHA-256), and, with ORIGINAL, whether that
file equals ORIGINAL byte for byte; if not, where they first differ and why,
and how many differences there are.

  -o, --output=FILE  also write the re-created file to FILE, which must not
                     exist yet (a link in its place is not followed); with
                     -o -, write it to standard output and the report to
                     standard error
      --help         show this help and exit
      --version      show the version and exit

SCRIPT or ORIGINAL may be - for standard input.

Exit status:
  0  both generations of DEBUG run the script without an error and write the
     same file, and, with ORIGINAL, that file equals ORIGINAL byte for byte
  1  DEBUG would refuse or lose something, the two write different files, or
     the re-created file differs from ORIGINAL
  2  a usage error, or a file could not be read or written
)";
}

std::string VersionText(std::string_view version) {
  // Both views are made into strings first, because operator+ joins a std::string with another
  // string, not with a string_view.
  return std::string(kProgramName) + " " + std::string(version) +
         "\n(c) 2026 the HEXSCRIB developers. Free to copy.\n";
}

}  // namespace check
