// Options through getopt_long; the checks of the operands after it.
#include "exact/options.h"

#include "plumbing/option_reader.h"

namespace exact {
namespace {

constexpr int kSplitOption = 256;
constexpr int kTextOption = 257;
constexpr int kHelpOption = 258;
constexpr int kVersionOption = 259;

constexpr option kLongOptions[] = {
    {"name", required_argument, nullptr, 'n'},
    {"split", no_argument, nullptr, kSplitOption},
    {"text", no_argument, nullptr, kTextOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  plumbing::OptionReader reader(kProgramName, arguments, "n:", kLongOptions);
  Options options;
  for (int code = reader.Next(); code != -1; code = reader.Next()) {
    switch (code) {
      case kHelpOption:
        return {Action::kHelp, {}, {}};
      case kVersionOption:
        return {Action::kVersion, {}, {}};
      case kSplitOption:
        options.split = true;
        break;
      case kTextOption:
        options.text = true;
        break;
      case 'n':
        if (options.name) return UsageError("--name may be given only once");
        if (reader.argument().empty()) return UsageError("--name needs a NAME that is not empty");
        options.name = reader.argument();
        break;
      default:
        return UsageError({});  // told by getopt_long
    }
  }
  const std::vector<std::string> operands = reader.Operands();
  if (operands.empty()) return UsageError("missing FILE");
  if (operands.size() > 2) return UsageError("too many operands: '" + operands[2] + "'");
  options.file = operands[0];
  if (operands.size() == 2 && operands[1] != "-") options.script = operands[1];
  if (options.file == "-" && !options.name) {
    return UsageError("FILE - (standard input) has no name of its own: give one with --name");
  }
  if (options.split && !options.script) {
    return UsageError("--split needs SCRIPT, the base name of the files it writes");
  }
  return {Action::kConvert, std::move(options), {}};
}

std::string HelpText() {
  return R"(Usage: hexscrib-exact [OPTIONS] FILE [SCRIPT]
Write a DEBUG script that gives FILE back byte for byte, whatever it holds:
fed to DEBUG on a DOS machine (DEBUG < SCRIPT), the script writes the file.
Every script is replayed as the two generations of DEBUG do before the
program says it succeeded. Without SCRIPT, or with SCRIPT -, the script goes
to standard output.

  -n, --name=NAME  the name DEBUG writes the file under (an 8.3 DOS name);
                   by default FILE's own name made a DOS name (upper case,
                   shortened to 8.3); standard error says when it differs
      --split      for a FILE of more than 65,280 bytes, the most DEBUG
                   holds: SCRIPT is a base name of up to 8 characters, and
                   BASE.D01, BASE.D02, ... are written, one script for each
                   part, with BASE.BAT, which runs them and joins the parts
      --text       FILE is a Linux text file: each LF without a CR before it
                   becomes CR LF, so the file DEBUG writes has DOS line ends
      --help       show this help and exit
      --version    show the version and exit

FILE may be - for standard input; --name is then needed. An existing SCRIPT
is never touched: the program then stops (./- names a file called -). A name ending in .EXE or .HEX,
which DEBUG will not write, is written with its last letter made _
(PROG.EX_), and standard error gives the DOS command that renames it.

Exit status:
  0  the script was written and gives FILE back
  1  FILE cannot be re-created as asked: it is larger than 65,280 bytes
     without --split (or than 99 parts with it), or NAME cannot be a DOS name
  2  a usage error, a file that could not be read or written, or a script
     that did not replay to FILE (nothing is then left behind)
A signal that ends the program ends it with 128 + the signal's number, and
leaves none of the files it was writing.
)";
}

}  // namespace exact
