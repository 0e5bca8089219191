// hexscrib-exact as a user runs it: the real binary on real files in a
// temporary directory, each script then checked by the real hexscrib-check,
// which replays it as both generations of DEBUG do and writes the file back.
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
using testing_support::RandomBytes;
using testing_support::TempDir;

// Runs the built hexscrib-exact on files in a fresh temporary directory and judges it by exit
// status, messages, the names left there and whether its script gives the input back. The usual
// path is WriteFile, RunHexscribExactIn, then GivesBack, which hands the script to hexscrib-check
// and compares what that writes. A test fills in a BinaryRun itself when it needs standard input,
// a resource limit or a shell. One script holds at most 65,280 bytes, offsets 100h to FFFFh of a
// segment, and many sizes sit right at that limit. Status 1 refuses an input or a name, 2 reports
// a usage or file error.
std::vector<std::string> NamesIn(const TempDir& dir) { return testing_support::NamesIn(dir.path()); }

// The script gives `bytes` back: hexscrib-check passes it against them and
// writes the same bytes.
testing::AssertionResult GivesBack(const TempDir& dir, const std::string& script, const std::string& bytes) {
  // The bytes expected go into a file of their own because they may differ from the test's input:
  // a --text script is held against the CR LF form, a part script against its piece of the file.
  dir.WriteFile("original.bin", bytes);
  const BinaryResult checked = RunHexscribCheckIn(dir.path(), {"-o", "back.bin", script, "original.bin"});
  const std::string back = dir.Exists("back.bin") ? dir.ReadFile("back.bin") : std::string("(none)");
  // Both files go before the verdict, on failure too: a split test calls this for each part in one
  // directory, and a back.bin left from one part could pass for the output of the next.
  unlink(dir.PathOf("back.bin").c_str());
  unlink(dir.PathOf("original.bin").c_str());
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
  std::string bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
  if (c.content == "runs") {
    // Runs of zeros of every length up to 40, some across row boundaries.
    for (size_t at = 0, length = 1; at < bytes.size(); at += length + 7, length = length % 40 + 1) {
      // Each run is followed by 7 untouched bytes, and the length grows by one up to 40, then
      // starts again at 1: zeros at 0, at 8 to 9, at 17 to 19, and so on. One cycle takes 820 +
      // 280 = 1,100 bytes, so 5,000 bytes see every length at least four times. The min cuts a
      // last run at the end of the string.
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
  EXPECT_EQ(made.standard_output, "");
  EXPECT_TRUE(GivesBack(dir, "data.dbg", bytes));
}

// 15, 16 and 17 lie around the 16 bytes of a DEBUG dump row: one short, full, one over. 65,279 and
// 65,280 are the last two sizes that fit in one script, and 0 is a file with nothing to enter.
INSTANTIATE_TEST_SUITE_P(Sizes, ExactRoundTrip,
                         testing::Values(SizeCase{0, "random"}, SizeCase{1, "random"}, SizeCase{15, "random"},
                                         SizeCase{16, "random"}, SizeCase{17, "random"}, SizeCase{65279, "random"},
                                         SizeCase{65280, "random"}, SizeCase{65280, "zeros"},
                                         SizeCase{5000, "runs"}, SizeCase{1, "zeros"}));

TEST(Exact, EveryByteValueComesBack) {
  const TempDir dir;
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  dir.WriteFile("all.bin", bytes);
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"all.bin"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  dir.WriteFile("all.dbg", made.standard_output);
  EXPECT_TRUE(GivesBack(dir, "all.dbg", bytes));
  // The script first fills 100h to FFFFh with zeros, then enters the bytes from 100h on. The first
  // row still spells out its leading 00, though the fill has already put a zero there.
  EXPECT_TRUE(made.standard_output.starts_with("F 100 FFFF 0\r\nE 100 00 01 02"));
}

TEST(Exact, AFileLargerThanDebugHoldsNeedsSplit) {
  const TempDir dir;
  // One byte more than the offsets 100h to FFFFh hold: FFFFh - 100h + 1 = 65,280.
  dir.WriteFile("big.bin", RandomBytes(65281, 1));
  const BinaryResult refused = RunHexscribExactIn(dir.path(), {"big.bin", "big.dbg"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.standard_error.find("--split"), std::string::npos) << refused.standard_error;
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"big.bin"});
}

TEST(Exact, SplitWritesPartScriptsAndABatchFileThatJoinsThem) {
  const TempDir dir;
  // 200,000 = 3 * 65,280 + 4,160, so three full parts and a short fourth.
  const std::string bytes = RandomBytes(200000, 2);
  dir.WriteFile("big.zip", bytes);
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"--split", "big.zip", "big"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"BIG.BAT", "BIG.D01", "BIG.D02", "BIG.D03", "BIG.D04",
                                                    "big.zip"}));
  // Each DEBUG run writes one part, so the COPY has to follow all four and the DEL lines have to
  // follow the COPY. /B keeps COPY from taking a 1Ah byte inside a part as the end of the file.
  EXPECT_EQ(dir.ReadFile("BIG.BAT"),
            "DEBUG < BIG.D01\r\nDEBUG < BIG.D02\r\nDEBUG < BIG.D03\r\nDEBUG < BIG.D04\r\n"
            "COPY /B BIG.P01+BIG.P02+BIG.P03+BIG.P04 BIG.ZIP\r\n"
            "DEL BIG.P01\r\nDEL BIG.P02\r\nDEL BIG.P03\r\nDEL BIG.P04\r\n");
  std::string joined;
  for (int part = 1; part <= 4; ++part) {
    const std::string script = "BIG.D0" + std::to_string(part);
    // substr stops at the end of the string: part 4 starts at 195,840 and gets the 4,160 bytes
    // that are left.
    const std::string piece = bytes.substr(static_cast<size_t>(part - 1) * 65280, 65280);
    EXPECT_NE(dir.ReadFile(script).find("N BIG.P0" + std::to_string(part) + "\r\n"), std::string::npos);
    EXPECT_TRUE(GivesBack(dir, script, piece)) << script;
    joined += piece;
  }
  EXPECT_EQ(joined, bytes);
}

TEST(Exact, SplitStopsPastNinetyNineParts) {
  const TempDir dir;
  // 6,462,721 bytes, one past 99 full parts: a hundredth would be needed, and the script names
  // have two digits for the number.
  dir.WriteFile("huge.bin", std::string(99 * 65280 + 1, 'x'));
  const BinaryResult refused = RunHexscribExactIn(dir.path(), {"--split", "huge.bin", "huge"});
  EXPECT_EQ(refused.exit_status, 1) << refused.standard_error;
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"huge.bin"});
}

TEST(Exact, TextTurnsLinuxLineEndsIntoDosOnes) {
  const TempDir dir;
  // A lone LF, an LF that already has its CR, and an empty line at the end. --text gives a CR to
  // each lone LF and leaves the CR LF alone, so no CR CR LF comes out.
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
  // The CR is at offset 65,535, the last byte of a 65,536-byte block, and its LF opens the next.
  // Taking that LF for a lone one would give CR CR LF.
  const std::string straddling = std::string(65535, 'b') + "\r\nend\n";
  dir.WriteFile("straddle.txt", straddling);
  const BinaryResult split = RunHexscribExactIn(dir.path(), {"--text", "--split", "straddle.txt", "st"});
  ASSERT_EQ(split.exit_status, 0) << split.standard_error;
  const std::string expected = std::string(65535, 'b') + "\r\nend\r\n";
  // The parts are cut after the conversion. The converted text is 65,542 bytes: the first part is
  // 65,280 letters, the second the other 255, the CR LF that was kept, and "end" with its new CR
  // LF, 262 bytes in all.
  EXPECT_TRUE(GivesBack(dir, "ST.D01", expected.substr(0, 65280)));
  EXPECT_TRUE(GivesBack(dir, "ST.D02", expected.substr(65280)));
  // As it is, this file is one byte under the limit; with a CR before each LF it doubles to
  // 130,558 bytes. What counts is the size DEBUG would write, not the size of FILE.
  dir.WriteFile("grows.txt", std::string(65279, '\n'));
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"grows.txt", "grows.dbg"}).exit_status, 0);
  const BinaryResult grown = RunHexscribExactIn(dir.path(), {"--text", "grows.txt", "grows2.dbg"});
  EXPECT_EQ(grown.exit_status, 1);
  EXPECT_NE(grown.standard_error.find("'grows.txt' in its CR LF form (--text) is larger than 65,280 bytes"),
            std::string::npos)
      << grown.standard_error;
}

// hexscrib-check --text compares the re-created file with the text's CR LF
// form, as hexscrib-exact --text made the script; without --text the report
// says that form comes back.
TEST(Exact, ATextScriptIsCheckedAgainstTheCrLfForm) {
  const TempDir dir;
  dir.WriteFile("notes.txt", "one\ntwo\r\nthree\n");
  ASSERT_EQ(RunHexscribExactIn(dir.path(), {"--text", "notes.txt", "n.dbg"}).exit_status, 0);
  const BinaryResult as_text = RunHexscribCheckIn(dir.path(), {"--text", "n.dbg", "notes.txt"});
  EXPECT_EQ(as_text.exit_status, 0) << as_text.standard_output;
  EXPECT_NE(as_text.standard_output.find("notes.txt (with CR LF line ends): comes back byte for byte\n"),
            std::string::npos)
      << as_text.standard_output;
  const BinaryResult as_is = RunHexscribCheckIn(dir.path(), {"n.dbg", "notes.txt"});
  EXPECT_EQ(as_is.exit_status, 1);
  EXPECT_TRUE(as_is.standard_output.ends_with("comes back byte for byte; give --text to compare that form\n"))
      << as_is.standard_output;
}

// A name outside printable ASCII is shown escaped once, in every message.
TEST(Exact, ANameOutsideAsciiIsEscapedOnce) {
  const TempDir dir;
  // The literal is split because a hex escape in C++ takes as many hex digits as follow: without
  // the break, the c of "code" would be read as part of the escape before it. The name is UTF-8
  // with two characters outside ASCII, of two bytes each.
  const std::string name = "Mein Bericht \xC3\x9Cn\xC3\xAF" "code.TxT";
  dir.WriteFile(name, "Bericht\r\n");
  ASSERT_EQ(RunHexscribExactIn(dir.path(), {name, "m.dbg"}).exit_status, 0);
  const BinaryResult checked = RunHexscribCheckIn(dir.path(), {"m.dbg", name});
  EXPECT_EQ(checked.exit_status, 0);
  // Each byte outside ASCII is shown as one backslash, an x and two digits. Escaping the text a
  // second time would double the backslashes, and this search would fail.
  EXPECT_NE(checked.standard_output.find("\nMein Bericht \\xC3\\x9Cn\\xC3\\xAF" "code.TxT: comes back byte for byte\n"),
            std::string::npos)
      << checked.standard_output;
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
  dir.WriteFile(c.file, "MZ\x90");
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.file);
  const BinaryResult made = RunHexscribExactIn(dir.path(), arguments);
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  // The line ends on both sides make the match exact: N CON would not pass for N CON_, and RCX has
  // to follow directly.
  EXPECT_NE(made.standard_output.find("\r\n" + c.n_line + "\r\nRCX\r\n"), std::string::npos) << made.standard_output;
  if (c.message.empty()) {
    EXPECT_EQ(made.standard_error, "");
  } else {
    EXPECT_NE(made.standard_error.find(c.message), std::string::npos) << made.standard_error;
    EXPECT_TRUE(made.standard_error.starts_with("hexscrib-exact: ")) << made.standard_error;
  }
}

// A FILE name is mended to fit DOS: averylongname.data is cut to eight and three characters, the
// space in two words.txt goes, and con, a device name, gains an underscore. DEBUG refuses to write
// .EXE and .HEX files, so their last letter becomes an underscore and the message gives the REN
// that puts it back. The --name cases take the place of FILE's name and also try the joined short
// form, the = form, an abbreviation and a trailing dot.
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
                    NameCase{"x.bin", {"--name=A.B"}, "N A.B", ""},
                    NameCase{"x.bin", {"--na=A."}, "N A", ""}));

TEST(Exact, ANameThatCannotBeADosNameIsRefused) {
  const TempDir dir;
  dir.WriteFile("x.bin", "x");
  // A name given by --name is not mended as FILE's own would be. Each of these breaks another
  // rule: too long, a space, a device, two dots.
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
  // A dangling link: opening it for writing in the ordinary way would create victim, which a check
  // below rules out.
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
  // Both ways of writing have to clean up. 60,000 bytes make a single part, so with --split it is
  // the first part script that meets the limit.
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

// Where FILE's size tells how many parts it makes, every name the split
// takes is looked for before anything is read: one that is there, or a link
// in its place, is left as it is, and the message says no more than that.
// From standard input, the names of the parts are looked for as they come.
TEST(Exact, ANameASplitWouldTakeIsFoundFirst) {
  const TempDir dir;
  // Exactly three parts, so the scripts wanted are D01 to D03. S.D02 lies in the middle and T.D03
  // at the end, where a program that looked only as it wrote would already have made earlier
  // parts.
  dir.WriteFile("big.bin", RandomBytes(3 * 65280, 7));
  dir.WriteFile("S.D02", "precious");
  ASSERT_EQ(symlink("nowhere", dir.PathOf("T.D03").c_str()), 0);
  for (const std::string base : {"s", "t"}) {
    const std::string taken = base == "s" ? "S.D02" : "T.D03";
    const BinaryResult refused = RunHexscribExactIn(dir.path(), {"--split", "big.bin", base});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.standard_error, "hexscrib-exact: '" + taken + "' exists; it was left as it is\n");
  }
  testing_support::BinaryRun piped;
  piped.binary = testing_support::HexscribExactBinary();
  piped.directory = dir.path();
  piped.arguments = {"--split", "--name", "BIG.BIN", "-", "s"};
  piped.standard_input = dir.ReadFile("big.bin");
  const BinaryResult refused = testing_support::RunHexscrib(piped);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.standard_error, "hexscrib-exact: 'S.D02' exists; it was left as it is\n");
  // S.D01 is absent: through the pipe the clash turns up only at the second part, and the first
  // must not stay behind.
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"S.D02", "T.D03", "big.bin"}));
  EXPECT_EQ(dir.ReadFile("S.D02"), "precious");
}

// Each part is closed once written: 99 parts within 20 descriptors.
TEST(Exact, ASplitOfNinetyNinePartsNeedsFewDescriptors) {
  const TempDir dir;
  // 98 full parts and a last one of a single byte: 99, the highest number a split reaches.
  dir.WriteFile("huge.bin", RandomBytes(98 * 65280 + 1, 8));
  testing_support::BinaryRun run;
  run.binary = testing_support::HexscribExactBinary();
  run.directory = dir.path();
  run.arguments = {"--split", "huge.bin", "huge"};
  run.open_files_limit = 20;
  const BinaryResult made = testing_support::RunHexscrib(run);
  EXPECT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_EQ(NamesIn(dir).size(), 101u);
  EXPECT_TRUE(dir.Exists("HUGE.D99"));
}

// "-" as SCRIPT is standard output, as xxd and base64 take it; "./-" names
// a file.
TEST(Exact, ADashAsScriptIsStandardOutput) {
  const TempDir dir;
  dir.WriteFile("data.bin", RandomBytes(1000, 9));
  const BinaryResult plain = RunHexscribExactIn(dir.path(), {"data.bin"});
  const BinaryResult dashed = RunHexscribExactIn(dir.path(), {"data.bin", "-"});
  EXPECT_EQ(dashed.exit_status, 0);
  EXPECT_EQ(dashed.standard_output, plain.standard_output);
  EXPECT_FALSE(dir.Exists("-"));
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"data.bin", "./-"}).exit_status, 0);
  EXPECT_EQ(dir.ReadFile("-"), plain.standard_output);
}

// A reader that leaves the pipe ends the run as it ends xxd and base64: by
// SIGPIPE, without a word, and with nothing left behind.
TEST(Exact, AReaderThatLeavesEndsTheRunQuietly) {
  const TempDir dir;
  dir.WriteFile("data.bin", RandomBytes(60000, 10));
  ASSERT_EQ(RunHexscribExactIn(dir.path(), {"data.bin", "data.dbg"}).exit_status, 0);
  const std::string script = dir.ReadFile("data.dbg");
  // A report of 20,000 lines, each a finding, is far more than a pipe holds.
  std::string findings;
  for (int line = 0; line < 20000; ++line) findings += "D\r\n\r\n";
  dir.WriteFile("findings.dbg", findings);
  testing_support::BinaryRun run;
  run.binary = "/bin/bash";
  run.directory = dir.path();
  // bash takes the two binaries as $0 and $1, so their paths need no quoting inside the command.
  // head leaves after one line, and PIPESTATUS has to be read by the very next command, since each
  // one overwrites it; its first entry is the status of the program, not of head.
  run.arguments = {"-c", "\"$0\" data.bin | head -1; echo \"${PIPESTATUS[0]}\"; "
                         "\"$1\" findings.dbg | head -1 >/dev/null; echo \"${PIPESTATUS[0]}\"",
                   testing_support::HexscribExactBinary(), testing_support::HexscribCheckBinary()};
  const BinaryResult piped = testing_support::RunHexscrib(run);
  // 141 is 128 + 13, the way bash reports death by SIGPIPE. An ordinary exit after a failed write
  // would give another number here.
  EXPECT_EQ(piped.standard_output, script.substr(0, script.find('\n') + 1) + "141\n141\n");
  EXPECT_EQ(piped.standard_error, "");
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"data.bin", "data.dbg", "findings.dbg"}));
}

struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(Exact, UsageErrorsExitWithTwo) {
  // The operand "a" does not exist, so a run that went past its arguments would complain of a
  // missing file and the message looked for would not be there. A split writes several files,
  // which is why "-" is no SCRIPT for it.
  const UsageCase cases[] = {
      {{}, "missing FILE"},
      {{"a", "b", "c"}, "too many operands"},
      {{"--frobnicate", "a"}, "unrecognized option '--frobnicate'"},
      {{"--text=1", "a"}, "option '--text' doesn't allow an argument"},
      {{"--split", "a"}, "--split needs SCRIPT"},
      {{"--split", "a", "-"}, "--split needs SCRIPT"},
      {{"--name"}, "option '--name' requires an argument"},
      {{"--name=", "a"}, "not empty"},
      {{"-n", "A", "-n", "B", "a"}, "only once"},
      {{"missing.bin"}, "missing.bin"},
      {{"."}, "'.': Is a directory\n"},
  };
  const TempDir dir;
  for (const UsageCase& c : cases) {
    const BinaryResult refused = RunHexscribExactIn(dir.path(), c.arguments);
    EXPECT_EQ(refused.exit_status, 2) << c.message;
    EXPECT_NE(refused.standard_error.find(c.message), std::string::npos) << refused.standard_error;
    EXPECT_TRUE(refused.standard_error.starts_with("hexscrib-exact: ")) << refused.standard_error;
  }
  // A directory is refused before anything is said of its name.
  EXPECT_EQ(RunHexscribExactIn(dir.path(), {"."}).standard_error.find("DOS name"), std::string::npos);
}

TEST(Exact, HelpAndVersion) {
  const TempDir dir;
  const BinaryResult help = RunHexscribExactIn(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.standard_output.starts_with("Usage: hexscrib-exact [OPTIONS] FILE [SCRIPT]\n"));
  EXPECT_NE(help.standard_output.find("Exit status:"), std::string::npos);
  // Abbreviated, as getopt_long takes long options.
  const BinaryResult version = RunHexscribExactIn(dir.path(), {"--vers"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.standard_output.starts_with("hexscrib-exact (hexscrib) " HEXSCRIB_PACKAGE_VERSION
                                                  "\nCopyright (C) 2026 the HEXSCRIB developers.\nLicense MIT"))
      << version.standard_output;
}

// The acceptance case: a real program of this machine.
TEST(Exact, GivesBackARealProgram) {
  const TempDir dir;
  const std::string program = testing_support::ReadWholeFile("/usr/bin/true");
  // On a system where the program is over the limit of one script the test is skipped, since a
  // split would be another case.
  if (program.size() > 65280) GTEST_SKIP() << "/usr/bin/true is larger than one script holds here";
  const BinaryResult made = RunHexscribExactIn(dir.path(), {"/usr/bin/true", "true.dbg"});
  ASSERT_EQ(made.exit_status, 0) << made.standard_error;
  EXPECT_TRUE(GivesBack(dir, "true.dbg", program));
}

}  // namespace
