// Options first or anywhere among the operands, "--" ending them, "-" an
// operand; --help and --version win over everything else, as usual.
#include "exact/options.h"

namespace exact {
namespace {

ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// --name NAME, --name=NAME, -n NAME or -nNAME; nullopt when `argument` is
// no form of it. `next` is moved past a separate NAME.
std::optional<std::string> NameOption(const std::vector<std::string>& arguments, size_t& next,
                                      std::string& error) {
  const std::string& argument = arguments[next];
  if (argument == "-n" || argument == "--name") {
    if (next + 1 == arguments.size()) {
      error = "option '" + argument + "' needs a NAME";
      return std::string();
    }
    return arguments[++next];
  }
  if (argument.starts_with("--name=")) return argument.substr(7);
  if (argument.starts_with("-n") && !argument.starts_with("--")) return argument.substr(2);
  return std::nullopt;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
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
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--split") {
      options.split = true;
    } else if (argument == "--text") {
      options.text = true;
    } else {
      std::string error;
      std::optional<std::string> name = NameOption(arguments, i, error);
      if (!error.empty()) return UsageError(error);
      if (!name) return UsageError("unknown option '" + argument + "'");
      if (options.name) return UsageError("--name may be given only once");
      if (name->empty()) return UsageError("--name needs a NAME that is not empty");
      options.name = std::move(name);
    }
  }
  if (operands.empty()) return UsageError("missing FILE");
  if (operands.size() > 2) return UsageError("too many operands: '" + operands[2] + "'");
  options.file = operands[0];
  if (operands.size() == 2) options.script = operands[1];
  if (options.file == "-" && !options.name) {
    return UsageError("FILE - (standard input) has no name of its own: give one with --name");
  }
  if (options.split && !options.script) return UsageError("--split needs SCRIPT, the base name of the files it writes");
  return {Action::kConvert, std::move(options), {}};
}

std::string HelpText() {
  return R"(Usage: hexscrib-exact [OPTIONS] FILE [SCRIPT]
Write a DEBUG script that gives FILE back byte for byte, whatever it holds:
fed to DEBUG on a DOS machine (DEBUG < SCRIPT), the script writes the file.
Every script is replayed as the two generations of DEBUG do before the
program says it succeeded. Without SCRIPT the script goes to standard output.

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
is never touched: the program then stops. A name ending in .EXE or .HEX,
which DEBUG will not write, is written with its last letter made _
(PROG.EX_), and standard error gives the DOS command that renames it.

Exit status:
  0  the script was written and gives FILE back
  1  FILE cannot be re-created as asked: it is larger than 65,280 bytes
     without --split (or than 99 parts with it), or NAME cannot be a DOS name
  2  a usage error, a file that could not be read or written, or a script
     that did not replay to FILE (nothing is then left behind)
)";
}

std::string VersionText(std::string_view version) {
  return std::string(kProgramName) + " " + std::string(version) +
         "\n(c) 2026 the HEXSCRIB developers. Free to copy.\n";
}

}  // namespace exact
