// hexscrib-fetch's command line and hexscrib-send's, as the two programs
// read them before any line is opened: usage errors end with status 2 and
// the way to --help, --help and --version with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;

// Runs hexscrib-fetch and hexscrib-send with argument lists that have to be settled without a
// serial line, and checks the exit status and a piece of what is said. Each row of the table picks
// the program by a flag and carries its arguments; the one parameterized test runs it in an empty
// directory of its own. Usage errors are looked for on standard error, answers to --help and
// --version on standard output.
struct Usage {
  std::string label;
  bool fetch;  // else hexscrib-send
  std::vector<std::string> arguments;
  int exit_status;
  std::string told;  // on standard error, or on standard output for status 0
};

void PrintTo(const Usage& usage, std::ostream* os) { *os << usage.label; }

// L names nothing that exists in the test's directory, so a program that opened the line before
// reading its options would fail with another message. The bad speeds and ports come with complete
// operands, leaving nothing else to complain of.
const Usage kUsages[] = {
    {"fetch_nothing", true, {}, 2, "hexscrib-fetch: missing LINE\nTry 'hexscrib-fetch --help'"},
    {"fetch_no_dos_name", true, {"/dev/ttyS0"}, 2, "missing DOSNAME after '/dev/ttyS0'"},
    {"fetch_too_many", true, {"L", "A.DAT", "a.dat", "more"}, 2, "too many operands: 'more'"},
    {"fetch_empty_file", true, {"L", "A.DAT", ""}, 2, "FILE must not be empty"},
    {"fetch_unknown_speed", true, {"-b", "9601", "L", "A.DAT"}, 2, "--baud '9601' is no speed a serial line takes (300, "},
    {"fetch_unknown_option", true, {"--force", "L", "A.DAT"}, 2, "Try 'hexscrib-fetch --help'"},
    {"fetch_help", true, {"--help"}, 0, "Usage: hexscrib-fetch [OPTIONS] LINE DOSNAME [FILE]"},
    {"fetch_version", true, {"--version"}, 0, "hexscrib-fetch (hexscrib) "},
    {"send_nothing", false, {}, 2, "hexscrib-send: missing FILE\nTry 'hexscrib-send --help'"},
    {"send_no_line", false, {"a.bin"}, 2, "missing LINE after 'a.bin'"},
    {"send_unknown_speed", false, {"--baud=fast", "a.bin", "L"}, 2, "--baud 'fast' is no speed a serial line takes"},
    {"send_help", false, {"--help"}, 0, "Usage: hexscrib-send [OPTIONS] FILE LINE"},
    {"send_no_port", false, {"--fast", "--port-base=COM1", "a.bin", "L"}, 2, "--port-base 'COM1' is no I/O port"},
    {"send_port_zero", false, {"--fast", "--port-base", "0", "a.bin", "L"}, 2, "--port-base '0' is no I/O port"},
};

class CommandLine : public testing::TestWithParam<Usage> {};

TEST_P(CommandLine, IsReadBeforeAnyLineIsOpened) {
  const Usage& usage = GetParam();
  testing_support::TempDir dir;
  BinaryRun run;
  run.binary = usage.fetch ? testing_support::HexscribFetchBinary() : testing_support::HexscribSendBinary();
  run.arguments = usage.arguments;
  run.directory = dir.path();
  const BinaryResult result = testing_support::RunHexscrib(run);
  EXPECT_EQ(result.exit_status, usage.exit_status) << result.standard_error;
  const std::string& told = usage.exit_status == 0 ? result.standard_output : result.standard_error;
  EXPECT_NE(told.find(usage.told), std::string::npos) << told;
  // Nothing may be created, not even an empty FILE.
  EXPECT_TRUE(testing_support::NamesIn(dir.path()).empty());
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BothPrograms, CommandLine, testing::ValuesIn(kUsages),
                         [](const auto& info) { return info.param.label; });

}  // namespace
