// hexscrib-exact as a user runs it: the real binary on real files in a
// temporary directory, each script then checked by the real hexscrib-check,
// which replays it as both generations of DEBUG do and writes the file back.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_support::BinaryResult;
using testing_support::RunHexscribCheckIn;
using testing_support::RunHexscribExactIn;
using testing_support::TempDir;

// Runs the built hexscrib-exact in a temporary directory of each test's own and judges it by exit
// status, output and the files left there. Most scripts made go through GivesBack, which has
// hexscrib-check rebuild the bytes, so a test need not know the script's text. NamesIn shows that
// a refused or broken run left no extra file. The statuses expected are 0 for success, 1 for
// content or a name that cannot be put into a script, and 2 for usage errors, unreadable input and
// scripts that cannot be written.
std::string RandomBytes(size_t size, unsigned seed) {
  // The seed is fixed by the caller, so a failing case sees the same bytes when it is run again.
  std::mt19937 random(seed);
  // The distribution is over int because the standard does not allow a character type here; each
  // value is narrowed to char below.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& ch : bytes) ch = static_cast<char>(byte(random));
  return bytes;
}

std::vector<std::string> NamesIn(const TempDir& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.path().c_str());
  // When the directory cannot be opened the conditional yields null at once, so readdir is not
  // called on a null listing.
  while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (listing != nullptr) closedir(listing);
  // readdir gives names in no set order. Sorting by byte value puts upper case first, which is why
  // expected lists have BIG.BAT before big.zip.
  std::sort(names.begin(), names.end());
  return names;
}

// The script gives `bytes` back: hexscrib-check passes it against them and
// writes the same bytes.
testing::AssertionResult GivesBack(const TempDir& dir, const std::string& script, const std::string& bytes) {
  dir.WriteFile("original.bin", bytes);
  const BinaryResult checked = RunHexscribCheckIn(dir.path(), {"-o", "back.bin", script, "original.bin"});
  // A file that was not written must differ from an empty one: for a case of size 0 the expected
  // bytes are "", which "(none)" does not match.
  const std::string back = dir.Exists("back.bin") ? dir.ReadFile("back.bin") : std::string("(none)");
  // Both helper files go before any return, so the next call in the same directory cannot read an
  // old back.bin, and later listings do not show them.
  unlink(dir.PathOf("back.bin").c_str());
  unlink(dir.PathOf("original.bin").c_str());
  // The status is looked at before the bytes so that a failure carries the checker's own output,
  // which tells more than a plain difference.
  if (checked.exit_status != 0) {
    return testing::AssertionFailure() << "hexscrib-check exits " << checked.exit_status << ":\n"
                                       << checked.standard_output << checked.standard_error;
  }
  if (back != bytes) return testing::AssertionFailure() << "the file written back differs";
  return testing::AssertionSuccess();
}

struct SizeCase {
  size_t size;
  std::string content;  // "random", "zeros", "runs"
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " " << c.content; }

std::string BytesOf(const SizeCase& c) {
  if (c.content == "zeros") return std::string(c.size, '\0');
  // The size is also the seed, so cases of different sizes get different bytes, and the same case
  // gets the same ones each time.
  std::string bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
  if (c.content == "runs") {
    // Runs of zeros of every length up to 40, some across row boundaries.
    for (size_t at = 0, length = 1; at < bytes.size(); at += length + 7, length = length % 40 + 1) {
      // The runs start at 0 with length 1, at 8 with length 2, at 17 with length 3 and so on;
      // after 40 the length returns to 1. Seven random bytes separate them, and the minimum clips
      // a run that would pass the end.
      for (size_t i = at; i < std::min(bytes.size(), at + length); ++i) bytes[i] = '\0';
    }
  }
  return bytes;
}

class ExactRoundTrip : public testing::TestWithParam<SizeCase> {};

TEST_P(ExactRoundTrip, GivesTheFileBackThroughBothDebugs) {
  const TempDir dir;
  const std::string bytes = BytesOf(GetParam());
  dir.WriteFile("data.bin", bytes);
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"data.bin", "data.dbg"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  // With SCRIPT named, the script goes to that file and standard output stays empty; without it,
  // the script is the standard output, as other tests here use it.
  EXPECT_EQ(made.standard_output, "");
  EXPECT_TRUE(GivesBack(dir, "data.dbg", bytes));
}

// Sizes 15, 16 and 17 lie around one row of sixteen values. 65,280 is FF00 in hexadecimal, the
// bytes from offset 100 to FFFF, so it is the largest file that one script holds.
INSTANTIATE_TEST_SUITE_P(Sizes, ExactRoundTrip,
                         testing::Values(SizeCase{0, "random"}, SizeCase{1, "random"}, SizeCase{15, "random"},
                                         SizeCase{16, "random"}, SizeCase{17, "random"}, SizeCase{65279, "random"},
                                         SizeCase{65280, "random"}, SizeCase{65280, "zeros"},
                                         SizeCase{5000, "runs"}, SizeCase{1, "zeros"}));

TEST(Exact, EveryByteValueComesBack) {
  const TempDir dir;
  // Three rounds of 256 values make 768 bytes, 48 full rows. The values include zero, so the
  // script must open with the F line that fills memory before the first E row.
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  dir.WriteFile("all.bin", bytes);
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"all.bin"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  dir.WriteFile("all.dbg", made.standard_output);
  EXPECT_TRUE(GivesBack(dir, "all.dbg", bytes));
  EXPECT_TRUE(made.standard_output.starts_with("F 100 FFFF 0\r\nE 100 00 01 02"));
}

TEST(Exact, AFileLargerThanDebugHoldsNeedsSplit) {
  const TempDir dir;
  // One byte more than the 65,280 that fit in a script. The refusal has to name the option that
  // helps and leave no part of big.dbg behind.
  dir.WriteFile("big.bin", RandomBytes(65281, 1));
  const BinaryResult refused = RunHexscribExactIn(dir.path(), {"big.bin", "big.dbg"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.standard_error.find("--split"), std::string::npos) << refused.standard_error;
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"big.bin"});
}

TEST(Exact, SplitWritesPartScriptsAndABatchFileThatJoinsThem) {
  const TempDir dir;
  // 200,000 bytes are three full parts of 65,280 and a last one of 4,160, hence four scripts. The
  // base "big" is given in lower case and comes out in upper case in the file names and in the
  // batch file.
  const std::string bytes = RandomBytes(200000, 2);
  dir.WriteFile("big.zip", bytes);
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"--split", "big.zip", "big"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"BIG.BAT", "BIG.D01", "BIG.D02", "BIG.D03", "BIG.D04",
                                                    "big.zip"}));
  EXPECT_EQ(dir.ReadFile("BIG.BAT"),
            "DEBUG < BIG.D01\r\nDEBUG < BIG.D02\r\nDEBUG < BIG.D03\r\nDEBUG < BIG.D04\r\n"
            "COPY /B BIG.P01+BIG.P02+BIG.P03+BIG.P04 BIG.ZIP\r\n"
            "DEL BIG.P01\r\nDEL BIG.P02\r\nDEL BIG.P03\r\nDEL BIG.P04\r\n");
  std::string joined;
  for (int part = 1; part <= 4; ++part) {
    const std::string script = "BIG.D0" + std::to_string(part);
    // substr stops at the end of the string, so the fourth piece is the 4,160 bytes left over.
    const std::string piece = bytes.substr(static_cast<size_t>(part - 1) * 65280, 65280);
    EXPECT_NE(dir.ReadFile(script).find("N BIG.P0" + std::to_string(part) + "\r\n"), std::string::npos);
    EXPECT_TRUE(GivesBack(dir, script, piece)) << script;
    joined += piece;
  }
  EXPECT_EQ(joined, bytes);
}

TEST(Exact, SplitStopsPastNinetyNineParts) {
  const TempDir dir;
  // Ninety-nine parts hold 6,462,720 bytes, and this one byte more would need a hundredth. Nothing
  // may be left in the directory, not even the parts that did fit.
  dir.WriteFile("huge.bin", std::string(99 * 65280 + 1, 'x'));
  const BinaryResult refused = RunHexscribExactIn(dir.path(), {"--split", "huge.bin", "huge"});
  EXPECT_EQ(refused.exit_status, 1) << refused.standard_error;
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"huge.bin"});
}

TEST(Exact, TextTurnsLinuxLineEndsIntoDosOnes) {
  const TempDir dir;
  // Holds a bare LF, a CR LF that must not gain a second CR, and an empty last line. Without
  // --text the same file has to come back byte for byte.
  const std::string text = "one\ntwo\r\nthree\n\n";
  dir.WriteFile("notes.txt", text);
  const BinaryResult as_is = RunHexscribExactIn(dir.path(), {"notes.txt", "same.dbg"});
  ASSERT_EQ(as_is.exit_status, 0) << as_is.standard_error;
  EXPECT_TRUE(GivesBack(dir, "same.dbg", text));
  const BinaryResult converted = RunHexscribExactIn(dir.path(), {"--text", "notes.txt", "dos.dbg"});
  ASSERT_EQ(converted.exit_status, 0) << converted.standard_error;
  EXPECT_TRUE(GivesBack(dir, "dos.dbg", "one\r\ntwo\r\nthree\r\n\r\n"));
}

// A CR at the end of one block of the read and its LF at the start of the
// next are one line end; a text past 65,280 bytes only once converted is
// too large.
TEST(Exact, TextKeepsALineEndThatStraddlesABlockOfTheRead) {
  const TempDir dir;
  // The CR is at offset 65,535 and its LF at 65,536, on the two sides of a 64 KiB boundary.
  // Handling each block by itself would take the LF for a bare one and add a second CR.
  const std::string straddling = std::string(65535, 'b') + "\r\nend\n";
  dir.WriteFile("straddle.txt", straddling);
  const BinaryResult split = RunHexscribExactIn(dir.path(), {"--text", "--split", "straddle.txt", "st"});
  ASSERT_EQ(split.exit_status, 0) << split.standard_error;
  // Only the LF after "end" gains a CR, so 65,541 bytes become 65,542. The parts are cut from the
  // converted text: 65,280 bytes in the first and 262 in the second.
  const std::string expected = std::string(65535, 'b') + "\r\nend\r\n";
  EXPECT_TRUE(GivesBack(dir, "ST.D01", expected.substr(0, 65280)));
  EXPECT_TRUE(GivesBack(dir, "ST.D02", expected.substr(65280)));
  // As it is, the file is one byte under the limit; with a CR before each LF it has 130,558 bytes.
  // The limit therefore applies after the conversion.
  dir.WriteFile("grows.txt", std::string(65279, '\n'));
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"grows.txt", "grows.dbg"}).exit_status, 0);
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"--text", "grows.txt", "grows2.dbg"}).exit_status, 1);
}

struct NameCase {
  std::string file;
  std::vector<std::string> options;
  std::string n_line;
  std::string message;  // a part of standard error, empty for none at all
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.file; }

class ExactNames : public testing::TestWithParam<NameCase> {};

TEST_P(ExactNames, NameTheFileDebugWrites) {
  const NameCase& c = GetParam();
  const TempDir dir;
  // None of the three bytes is zero, so the script has no F line, and an E row comes before the N
  // line searched for below.
  dir.WriteFile(c.file, "MZ\x90");
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.file);
  const BinaryResult made = RunHexscribExactIn(dir.path(), arguments);
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  // The line ends on both sides pin the whole N line, so a longer name that merely begins with the
  // expected one does not match.
  EXPECT_NE(made.standard_output.find("\r\n" + c.n_line + "\r\nRCX\r\n"), std::string::npos) << made.standard_output;
  if (c.message.empty()) {
    EXPECT_EQ(made.standard_error, "");
  } else {
    EXPECT_NE(made.standard_error.find(c.message), std::string::npos) << made.standard_error;
    EXPECT_TRUE(made.standard_error.starts_with("hexscrib-exact: ")) << made.standard_error;
  }
}

// A change of case alone brings no message; a name that was cut, altered or must be renamed in DOS
// does. The last three rows give the name in the three spellings of the option: a separate
// argument, attached to -n, and after an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Names, ExactNames,
    testing::Values(NameCase{"PROG.COM", {}, "N PROG.COM", ""}, NameCase{"prog.com", {}, "N PROG.COM", ""},
                    NameCase{"averylongname.data", {}, "N AVERYLON.DAT", "writes it as AVERYLON.DAT"},
                    NameCase{"two words.txt", {}, "N TWOWORDS.TXT", "writes it as TWOWORDS.TXT"},
                    NameCase{"prog.exe", {}, "N PROG.EX_", "REN PROG.EX_ PROG.EXE"},
                    NameCase{"dump.hex", {}, "N DUMP.HE_", "REN DUMP.HE_ DUMP.HEX"},
                    NameCase{"con", {}, "N CON_", "writes it as CON_"},
                    NameCase{"x.bin", {"--name", "tool.exe"}, "N TOOL.EX_", "REN TOOL.EX_ TOOL.EXE"},
                    NameCase{"x.bin", {"-nother.dat"}, "N OTHER.DAT", ""},
                    NameCase{"x.bin", {"--name=A.B"}, "N A.B", ""}));

TEST(Exact, ANameThatCannotBeADosNameIsRefused) {
  const TempDir dir;
  dir.WriteFile("x.bin", "x");
  // A name taken from the file would be cut or altered to fit, but one the user gives is refused
  // instead, so that the script does not write a name nobody asked for.
  for (const std::string bad : {"TOOLONGNAME.EXE", "A B", "NUL", "A.B.C"}) {
    const BinaryResult refused = RunHexscribExactIn(dir.path(), {"--name", bad, "x.bin", "x.dbg"});
    EXPECT_EQ(refused.exit_status, 1) << bad;
    EXPECT_NE(refused.standard_error.find("cannot be a DOS name"), std::string::npos) << refused.standard_error;
  }
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"--split", "x.bin", "TOOLONGBASE"}).exit_status, 1);
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"x.bin"});
}

TEST(Exact, AnExistingScriptIsNeverTouched) {
  const TempDir dir;
  dir.WriteFile("in.bin", "new bytes");
  dir.WriteFile("taken.dbg", "precious");
  struct stat before {};
  ASSERT_EQ(stat(dir.PathOf("taken.dbg").c_str(), &before), 0);
  // The link points to a file that does not exist. A plain open that creates the file would follow
  // it and make "victim", so the link itself has to count as an existing script.
  ASSERT_EQ(symlink("victim", dir.PathOf("link.dbg").c_str()), 0);
  for (const std::string script : {"taken.dbg", "link.dbg"}) {
    const BinaryResult refused = RunHexscribExactIn(dir.path(), {"in.bin", script});
    EXPECT_EQ(refused.exit_status, 2) << script;
    EXPECT_NE(refused.standard_error.find("exists"), std::string::npos) << refused.standard_error;
  }
  EXPECT_EQ(dir.ReadFile("taken.dbg"), "precious");
  struct stat after {};
  ASSERT_EQ(stat(dir.PathOf("taken.dbg").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(dir.Exists("victim"));
  // One part script already there, even an empty one, stops the whole split: neither the batch
  // file nor another part may appear.
  dir.WriteFile("S.D01", "");
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"--split", "in.bin", "s"}).exit_status, 2);
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"S.D01", "in.bin", "link.dbg", "taken.dbg"}));
}

TEST(Exact, StandardInputNeedsAName) {
  const TempDir dir;
  testing_support::BinaryRun run;
  run.binary = testing_support::HexscribExactBinary();
  run.directory = dir.path();
  run.standard_input = "from stdin\n";
  // The operand "-" reads standard input, which has no file name to make a DOS name from, so
  // --name has to supply it. The same run object serves all three runs below, and each gets the
  // same input.
  run.arguments = {"--name", "STDIN.TXT", "-", "stdin.dbg"};
  const BinaryResult made = testing_support::RunHexscrib(run);
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_TRUE(GivesBack(dir, "stdin.dbg", "from stdin\n"));
  // Again: stdin.dbg is there now, and is left as it is.
  const std::string script = dir.ReadFile("stdin.dbg");
  EXPECT_EQ(testing_support::RunHexscrib(run).exit_status, 2);
  EXPECT_EQ(dir.ReadFile("stdin.dbg"), script);
  run.arguments = {"-", "other.dbg"};
  const BinaryResult nameless = testing_support::RunHexscrib(run);
  EXPECT_EQ(nameless.exit_status, 2);
  EXPECT_NE(nameless.standard_error.find("--name"), std::string::npos) << nameless.standard_error;
}

TEST(Exact, AFailingWriteLeavesNothingBehind) {
  const TempDir dir;
  dir.WriteFile("data.bin", RandomBytes(60000, 3));
  // At 60,000 bytes the split has a single part, so its script passes the size limit just as the
  // plain one does, and both ways of writing are tried.
  for (const bool split : {false, true}) {
    testing_support::BinaryRun run;
    run.binary = testing_support::HexscribExactBinary();
    run.directory = dir.path();
    run.file_size_limit = 100000;  // the script of 60,000 bytes is over 200 KB
    run.arguments = split ? std::vector<std::string>{"--split", "data.bin", "d"}
                          : std::vector<std::string>{"data.bin", "data.dbg"};
    const BinaryResult failed = testing_support::RunHexscrib(run);
    EXPECT_EQ(failed.exit_status, 2) << failed.standard_error;
    EXPECT_NE(failed.standard_error.find("nothing was written"), std::string::npos) << failed.standard_error;
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"data.bin"});
  }
}

// A signal while the scripts are being written: the temporary files of the
// parts made so far go with the process, as a failure's do.
TEST(Exact, AnEndingSignalLeavesNothingBehind) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const TempDir dir;
    int input[2];
    // Close-on-exec keeps the child from inheriting the write end, which would hold its own input
    // open. The copy made onto descriptor 0 below does not carry the flag, so that one survives.
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, signal_number);
    // A signal ignored in this process would stay ignored in the child across exec, as SIGHUP does
    // under nohup. Resetting it makes the outcome independent of how the tests were started.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string binary = testing_support::HexscribExactBinary();
    std::vector<std::string> arguments = {binary, "--split", "--name", "BIG.BIN", "-", "big"};
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must stay unchanged until the
    // spawn has returned.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the child as the only reader, the write below cannot wait for good on a child that has
    // already ended.
    close(input[0]);
    // Two parts and a little: the run then waits for more input, with the
    // scripts of the two parts under their temporary names.
    const std::string bytes = RandomBytes(2 * 65280 + 10, 4);
    ASSERT_EQ(write(input[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The write may return while the last bytes are still in the pipe, so the temporary files are
    // waited for. The directory starts empty, so two names mean two scripts, and the signal has
    // something to leave behind.
    EXPECT_TRUE(testing_support::PollUntil([&] { return NamesIn(dir).size() >= 2; }, 4000));
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    // The write end stays open until the child is gone; closed earlier, the end of the input would
    // let the run finish its scripts before the signal arrived.
    close(input[1]);
    // The process must die of the signal itself rather than exit with a status, so that its parent
    // can tell it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{}) << signal_number;
  }
}

struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(Exact, UsageErrorsExitWithTwo) {
  // The last two rows are well-formed commands whose input cannot be read; they share status 2
  // with the usage errors. An empty --name= has a message of its own, apart from a --name with no
  // value after it.
  const UsageCase cases[] = {
      {{}, "missing FILE"},
      {{"a", "b", "c"}, "too many operands"},
      {{"--frobnicate", "a"}, "unknown option"},
      {{"--split", "a"}, "--split needs SCRIPT"},
      {{"--name"}, "needs a NAME"},
      {{"--name=", "a"}, "not empty"},
      {{"-n", "A", "-n", "B", "a"}, "only once"},
      {{"missing.bin"}, "missing.bin"},
      {{"."}, "Is a directory"},
  };
  const TempDir dir;
  for (const UsageCase& c : cases) {
    const BinaryResult refused = RunHexscribExactIn(dir.path(), c.arguments);
    EXPECT_EQ(refused.exit_status, 2) << c.message;
    EXPECT_NE(refused.standard_error.find(c.message), std::string::npos) << refused.standard_error;
    EXPECT_TRUE(refused.standard_error.starts_with("hexscrib-exact: ")) << refused.standard_error;
  }
}

TEST(Exact, HelpAndVersion) {
  const TempDir dir;
  const BinaryResult help = RunHexscribExactIn(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.standard_output.starts_with("Usage: hexscrib-exact [OPTIONS] FILE [SCRIPT]\n"));
  EXPECT_NE(help.standard_output.find("Exit status:"), std::string::npos);
  const BinaryResult version = RunHexscribExactIn(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.standard_output.starts_with("hexscrib-exact " HEXSCRIB_PACKAGE_VERSION "\n"))
      << version.standard_output;
}

// The acceptance case: a real program of this machine.
TEST(Exact, GivesBackARealProgram) {
  const TempDir dir;
  const std::string program = testing_support::ReadWholeFile("/usr/bin/true");
  // The program's size differs between systems, so a larger one skips the test instead of failing
  // it.
  if (program.size() > 65280) GTEST_SKIP() << "/usr/bin/true is larger than one script holds here";
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"/usr/bin/true", "true.dbg"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_TRUE(GivesBack(dir, "true.dbg", program));
}

}  // namespace
