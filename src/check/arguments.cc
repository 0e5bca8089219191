// Options through getopt_long; the checks of the operands after it.
#include "check/arguments.h"

#include "plumbing/option_reader.h"

namespace check {
namespace {

// Turns the argument list into an action with its options, or a usage error. The loop takes
// options until the reader returns -1, and only then are the operands fetched and checked against
// what the options set. Whatever decides the outcome first returns at once, so --help before a bad
// option still gives help, while after it the error wins. The codes here start at 256, above any
// one-byte character, so a long option without a short letter cannot collide with 'o' in the
// switch.
constexpr int kTextOption = 256;
constexpr int kHelpOption = 257;
constexpr int kVersionOption = 258;

// With a null flag pointer getopt_long returns the last field, so --output and -o reach the same
// case. The row of zeros ends the table and must stay last.
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"text", no_argument, nullptr, kTextOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  plumbing::OptionReader reader(kProgramName, arguments, "o:", kLongOptions);
  Options options;
  for (int code = reader.Next(); code != -1; code = reader.Next()) {
    switch (code) {
      case kHelpOption:
        return {Action::kHelp, {}, {}};
      case kVersionOption:
        return {Action::kVersion, {}, {}};
      case kTextOption:
        options.text = true;
        break;
      case 'o':
        // An output already set marks the repeat, so -o a --output=b is refused rather than the
        // later name winning.
        if (options.output) return UsageError("-o may be given only once");
        if (reader.argument().empty()) return UsageError("-o needs a FILE name that is not empty");
        options.output = reader.argument();
        break;
      default:
        return UsageError({});  // told by getopt_long
    }
  }
  const std::vector<std::string> operands = reader.Operands();
  if (operands.empty()) return UsageError("missing SCRIPT");
  // Index 2 is the first operand too many: for a b c d the message names c.
  if (operands.size() > 2) return UsageError("too many operands: '" + operands[2] + "'");
  // Standard input can be read to its end only once, so it cannot supply both.
  if (operands.size() == 2 && operands[0] == "-" && operands[1] == "-") {
    return UsageError("SCRIPT and ORIGINAL cannot both be standard input");
  }
  options.script = operands[0];
  if (operands.size() == 2) options.original = operands[1];
  // This waits until the operands are known, since --text may stand before them.
  if (options.text && !options.original) return UsageError("--text needs ORIGINAL, whose CR LF form it compares");
  return {Action::kCheck, std::move(options), {}};
}

// The limits 79 and 253 are written out by hand, so they must be changed together with
// kOlderLineLimit and kNewerLineLimit, as the option list must with kLongOptions.
std::string HelpText() {
  return R"(Usage: hexscrib-check [OPTIONS] SCRIPT [ORIGINAL]
Tell whether DEBUG re-creates a file from SCRIPT, a DEBUG script such as
hexscrib writes, by replaying the script as two generations of DEBUG do: the
older one, which keeps 79 characters of a command line, and the newer one,
which takes up to 253.

The report, on standard output, has one line for every place where DEBUG
would refuse or lose something (SCRIPT:LINE: what happens), one for each file
DEBUG leaves (its name, length and SHA-256, and which W left it when several
write it), and, with ORIGINAL, whether the last file written equals ORIGINAL
byte for byte; if not, where they first differ and why, and how many
differences there are.

  -o, --output=FILE  also write the re-created file to FILE, which must not
                     exist yet (a link in its place is not followed); with
                     -o -, write it to standard output and the report to
                     standard error
      --text         compare ORIGINAL's CR LF form, each LF without a CR
                     before it made CR LF, as hexscrib-exact --text writes it
      --help         show this help and exit
      --version      show the version and exit

SCRIPT or ORIGINAL may be - for standard input.

Exit status:
  0  both generations of DEBUG run the script without an error and write the
     same files, and, with ORIGINAL, the last one equals ORIGINAL byte for byte
  1  DEBUG would refuse or lose something, the two write different files, or
     the re-created file differs from ORIGINAL
  2  a usage error, or a file could not be read or written
A signal that ends the program ends it with 128 + the signal's number, and
nothing of -o FILE is left.
)";
}

}  // namespace check
