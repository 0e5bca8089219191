// hexscrib-check's command line, as Linux tools have it: --help and
// --version on standard output with status 0, usage and I/O errors on
// standard error with status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/check_runs.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::HexscribCheckBinary;
using testing_support::RunHexscrib;
using testing_support::RunHexscribCheckIn;
using testing_support::TempDir;

// Stores 41 0D 0A at 100h, sets CX to 3 and writes A.TXT, so a run that re-creates the file must
// yield exactly "A\r\n". The tests below compare with those three bytes; change the row or the
// length and their expectations change too.
constexpr const char* kGoodScript = "E 100 41 0D 0A \r\nNA.TXT\r\nRCX\r\n3\r\nW\r\nQ\r\n\r\n";

TEST(CommandLine, HelpTellsTheUsageAndEveryExitStatus) {
  TempDir dir;
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_TRUE(result.standard_output.starts_with("Usage: hexscrib-check [OPTIONS] SCRIPT [ORIGINAL]\n"));
  // Each part is searched for on its own, so the help may be reordered or reworded between them.
  // The blanks around 0, 1 and 2 keep a digit elsewhere in the text from passing for an entry of
  // the status list.
  for (const char* part : {"-o, --output=FILE", "-o -, write it to standard output and the report to", "--text",
                           "--version", "Exit status:", "  0  ", "  1  ", "  2  ", "128 + the signal's number"}) {
    EXPECT_NE(result.standard_output.find(part), std::string::npos) << part;
  }
}

// In the form of GNU tools: the program, the package and its version, the
// copyright and the licence.
TEST(CommandLine, VersionNamesThePackageAndTheLicence) {
  TempDir dir;
  const BinaryResult version = RunHexscribCheckIn(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // HEXSCRIB_PACKAGE_VERSION must be a string literal, since it is joined to its neighbours at
  // compile time. Only the start is compared, which leaves the rest of the licence text free.
  EXPECT_TRUE(version.standard_output.starts_with("hexscrib-check (hexscrib) " HEXSCRIB_PACKAGE_VERSION
                                                  "\nCopyright (C) 2026 the HEXSCRIB developers.\nLicense MIT"))
      << version.standard_output;
}

// Options as getopt_long reads them: anywhere among the operands, long ones
// abbreviated, an option's argument taken whatever it looks like, and the
// first of --help and an error winning.
TEST(CommandLine, OptionsAreReadAsGetoptLongReadsThem) {
  TempDir dir;
  dir.WriteFile("s.dbg", kGoodScript);
  // missing.dbg does not exist, and opening it would give status 2; status 0 shows that --help is
  // acted on before any operand is read.
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"missing.dbg", "--help"}).exit_status, 0);
  // The error stands first here, so the --help behind it no longer counts.
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"--bogus", "--help"}).exit_status, 2);
  EXPECT_TRUE(RunHexscribCheckIn(dir.path(), {"--vers"}).standard_output.starts_with("hexscrib-check (hexscrib)"));
  // --out is short for --output and stands behind the operand. It takes "back" as its FILE; read
  // as ORIGINAL instead, "back" would be a missing file and the status 2.
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"s.dbg", "--out", "back"}).exit_status, 0);
  EXPECT_EQ(dir.ReadFile("back"), "A\r\n");
  // -o takes --help as its FILE.
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"-o", "--help", "s.dbg"}).exit_status, 0);
  EXPECT_EQ(dir.ReadFile("--help"), "A\r\n");
}

struct UsageCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  const char* label;
  std::vector<std::string> arguments;
  // Without the "hexscrib-check: " before it and the hint to --help after it, which the test adds.
  std::string message;  // the first line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, GoToStandardErrorWithStatusTwo) {
  TempDir dir;
  // The script is there and good, so what fails in a case is its command line and not a missing
  // file.
  dir.WriteFile("s.dbg", kGoodScript);
  const BinaryResult result = RunHexscribCheckIn(dir.path(), GetParam().arguments);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_output, "");
  // The whole of standard error is compared, so a second message or a missing hint fails the case
  // as well.
  EXPECT_EQ(result.standard_error,
            "hexscrib-check: " + GetParam().message + "\nTry 'hexscrib-check --help' for more information.\n");
}

// The messages for -x, --name=x, a missing argument and --text=1 are in the words of glibc's
// getopt_long; the others are the program's own. With three operands the message names the third,
// 'b', the first one too many.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    testing::Values(UsageCase{"NoOperand", {}, "missing SCRIPT"},
                    UsageCase{"ThreeOperands", {"s.dbg", "a", "b"}, "too many operands: 'b'"},
                    UsageCase{"UnknownOption", {"-x", "s.dbg"}, "invalid option -- 'x'"},
                    UsageCase{"UnknownLongOption", {"--name=x", "s.dbg"}, "unrecognized option '--name=x'"},
                    UsageCase{"OutputWithoutFile", {"s.dbg", "-o"}, "option requires an argument -- 'o'"},
                    UsageCase{"LongOutputWithoutFile", {"s.dbg", "--output"}, "option '--output' requires an argument"},
                    UsageCase{"ArgumentToText", {"--text=1", "s.dbg", "a"}, "option '--text' doesn't allow an argument"},
                    UsageCase{"TextWithoutOriginal", {"--text", "s.dbg"}, "--text needs ORIGINAL, whose CR LF form it compares"},
                    UsageCase{"OutputTwice", {"-o", "a", "-o", "b", "s.dbg"}, "-o may be given only once"},
                    UsageCase{"EmptyOutput", {"--output=", "s.dbg"}, "-o needs a FILE name that is not empty"},
                    UsageCase{
                        "BothFromStandardInput", {"-", "-"}, "SCRIPT and ORIGINAL cannot both be standard input"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.label); });

TEST(CommandLine, FilesThatCannotBeReadGiveStatusTwo) {
  TempDir dir;
  dir.WriteFile("s.dbg", kGoodScript);
  // Asserted, because the "folder" case below would otherwise report a missing file and hide the
  // real cause.
  ASSERT_EQ(mkdir(dir.PathOf("folder").c_str(), 0755), 0);
  // A script of the most DEBUG holds is under 250 KiB.
  dir.WriteFile("huge.dbg", std::string((size_t{4} << 20) + 1, '\n'));
  // Unlike UsageCase, message is all of standard error: no hint to --help follows an I/O error.
  // huge.dbg holds 4,194,304 + 1 bytes, one more than 4 MiB. Each case needs at least one
  // argument, since the loop labels its failures with arguments[0].
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"missing.dbg"}, "hexscrib-check: missing.dbg: No such file or directory\n"},
      {{"s.dbg", "missing.txt"}, "hexscrib-check: missing.txt: No such file or directory\n"},
      {{"folder"}, "hexscrib-check: folder: Is a directory\n"},
      {{"huge.dbg"},
       "hexscrib-check: huge.dbg: longer than 4 MiB, more than this check reads: DEBUG runs a script of any "
       "length line by line, but one that re-creates a file is under 250 KiB (E rows of the 65,280 bytes DEBUG "
       "holds); nothing was checked\n"},
  };
  for (const auto& c : cases) {
    const BinaryResult result = RunHexscribCheckIn(dir.path(), c.arguments);
    EXPECT_EQ(result.exit_status, 2) << c.arguments[0];
    EXPECT_EQ(result.standard_output, "") << c.arguments[0];
    EXPECT_EQ(result.standard_error, c.message);
  }
}

// Names in DOS's upper case find the files made in lower case, as the DOS
// tool finds them: hexscrib in.txt out.dbg, then hexscrib-check OUT.DBG IN.TXT.
TEST(CommandLine, NamesAreFoundWithoutRegardToLetterCase) {
  TempDir dir;
  dir.WriteFile("script.dbg", kGoodScript);
  dir.WriteFile("a.txt", "A\r\n");
  // Both files exist in lower case only. The test proves something only where the file system
  // tells the cases apart, as Linux ones usually do.
  const BinaryResult result = RunHexscribCheckIn(dir.path(), {"SCRIPT.DBG", "A.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_output << result.standard_error;
  EXPECT_NE(result.standard_output.find("A.TXT: comes back byte for byte"), std::string::npos)
      << result.standard_output;
}

TEST(CommandLine, TheScriptCanComeFromStandardInput) {
  TempDir dir;
  dir.WriteFile("a.txt", "A\r\n");
  // Filled in by hand because RunHexscribCheckIn is given just a directory and arguments, with no
  // place for standard input.
  BinaryRun run;
  run.binary = HexscribCheckBinary();
  run.arguments = {"-", "a.txt"};
  run.directory = dir.path();
  run.standard_input = kGoodScript;
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 0) << result.standard_output << result.standard_error;
  EXPECT_NE(result.standard_output.find("(standard input): DEBUG writes A.TXT: 3 bytes"), std::string::npos);
}

// "--" ends the options, so a file may begin with "-"; -oFILE and
// --output=FILE are -o FILE.
TEST(CommandLine, OptionsTakeTheirUsualForms) {
  TempDir dir;
  dir.WriteFile("-s.dbg", kGoodScript);
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"--", "-s.dbg"}).exit_status, 0);
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"-oone", "--", "-s.dbg"}).exit_status, 0);
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"--output=two", "--", "-s.dbg"}).exit_status, 0);
  // Behind "--" the word --output is an operand like "three". With -s.dbg that makes three
  // operands, one too many, hence status 2.
  EXPECT_EQ(RunHexscribCheckIn(dir.path(), {"--", "-s.dbg", "--output", "three"}).exit_status, 2);
  EXPECT_EQ(dir.ReadFile("one"), "A\r\n");
  EXPECT_EQ(dir.ReadFile("two"), "A\r\n");
  // No file may appear, which shows that --output was not taken as an option after all.
  EXPECT_FALSE(dir.Exists("three"));
}

TEST(CommandLine, AReportThatCannotBeWrittenGivesStatusTwo) {
  TempDir dir;
  dir.WriteFile("s.dbg", kGoodScript);
  BinaryRun run;
  run.binary = HexscribCheckBinary();
  run.arguments = {"s.dbg"};
  run.directory = dir.path();
  run.output = BinaryRun::Output::kFile;
  // Linux's /dev/full opens normally but fails every write with ENOSPC. A short report may stay in
  // a buffer until it is flushed, so the program has to check the flush too, or it would end with
  // status 0.
  run.output_file = "/dev/full";
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_error, "hexscrib-check: cannot write the output: No space left on device\n");
}

}  // namespace
