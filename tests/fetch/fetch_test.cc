// hexscrib-fetch against the real DEBUGs of both generations under the DOS
// emulator: a file the test puts on drive C: comes back to Linux exactly,
// through two pseudo-terminals joined by socat, and through a relay of the
// tests' own that changes, loses and stops what DEBUG sends; what cannot be
// fetched is refused, and a run that fails leaves no FILE.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/emulated_debug.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using testing_support::AllByteValues;
using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::DosDrive;
using testing_support::DosMissing;
using testing_support::EmulatedDebug;
using testing_support::Generation;
using testing_support::LineFaults;
using testing_support::LineRelay;
using testing_support::NameOf;
using testing_support::RandomBytes;
using testing_support::SocatLine;
using testing_support::Told;

// Runs the real hexscrib-fetch against DEBUG in a DOS emulator and compares what arrives on Linux
// with what was put on drive C:. DosDrive holds the directories, SocatLine joins two
// pseudo-terminals, and EmulatedDebug sits at the far end; the program gets the near end, or a
// LineRelay that passes DEBUG's characters through a LineFaults object first. Each object builds
// on earlier ones, so their order in a test matters. Damage that comes and goes must be overcome,
// while lasting damage, silence or a signal must leave no FILE. Tests that need the emulator skip
// themselves when it is missing.
BinaryResult Fetch(const DosDrive& setup, std::vector<std::string> arguments) {
  BinaryRun run;
  run.binary = testing_support::HexscribFetchBinary();
  run.arguments = std::move(arguments);
  run.directory = setup.dir.path();
  return testing_support::RunHexscrib(run);
}

// What the run left beside drive C:, but for the file the test put there.
std::vector<std::string> LeftBeside(const DosDrive& setup) {
  std::vector<std::string> left;
  for (const std::string& name : testing_support::NamesIn(setup.dir.path())) {
    // c is the directory behind drive C:, and near and far are the two ends of the socat line;
    // other names came from the program or from the test itself.
    if (name != "c" && name != "near" && name != "far") left.push_back(name);
  }
  return left;
}

struct Sized {
  std::string label;
  std::function<std::string()> bytes;
};

void PrintTo(const Sized& sized, std::ostream* os) { *os << sized.label; }

// A segment holds 65,280 bytes here, so 65,281 needs a second one for a single byte, and 200,000
// takes three full ones and 4,160 bytes more. The one byte is a CR, which is also a line end on
// the wire.
const Sized kFiles[] = {
    {"empty", [] { return std::string(); }},
    {"one_byte", [] { return std::string("\x0D"); }},
    {"sixteen_bytes", [] { return RandomBytes(16, 16); }},
    {"one_segment", [] { return RandomBytes(65280, 65280); }},
    {"one_segment_and_a_byte", [] { return RandomBytes(65281, 65281); }},
    {"two_hundred_thousand", [] { return RandomBytes(200000, 200000); }},
    {"every_byte_value", AllByteValues},
};

class SocatFetch : public testing::TestWithParam<std::tuple<Generation, Sized>> {};

TEST_P(SocatFetch, GivesBackTheFileOnDosExactly) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const auto& [generation, sized] = GetParam();
  DosDrive setup;
  const std::string bytes = sized.bytes();
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", bytes);
  // The line has to be there before DEBUG is given its far end. Destruction runs the other way
  // round: the emulator goes first, then the line, then the directories.
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(generation, setup.drive_c, line.far());
  const BinaryResult result = Fetch(setup, {line.near(), "DATA.BIN"});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_TRUE(setup.dir.ReadFile("data.bin") == bytes) << "the file fetched differs";
  // FILE is not given, so it takes the DOS name in small letters. Nothing else may stay beside it,
  // such as a partial file.
  EXPECT_EQ(LeftBeside(setup), std::vector<std::string>{"data.bin"});
  EXPECT_NE(result.standard_error.find("data.bin: "), std::string::npos) << result.standard_error;
  EXPECT_NE(result.standard_error.find(" fetched from DOS and checked"), std::string::npos) << result.standard_error;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SocatFetch,
                         testing::Combine(testing::Values(Generation::kFree, Generation::kOld),
                                          testing::ValuesIn(kFiles)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(FetchTest, TheStandardOutputGetsTheBytesOnceChecked) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(5000, 50);
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", bytes);
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(Generation::kOld, setup.drive_c, line.far());
  const BinaryResult result = Fetch(setup, {line.near(), "DATA.BIN", "-"});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_TRUE(result.standard_output == bytes) << "the bytes on standard output differ";
  EXPECT_TRUE(LeftBeside(setup).empty());
}

// hexscrib-send leaves DEBUG at its prompt with --stay; hexscrib-fetch then
// reads back what it wrote.
TEST(FetchTest, GivesBackWhatHexscribSendDelivered) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(100000, 99);
  const std::string file = setup.File("out.bin", bytes);
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, line.far());
  BinaryRun send;
  send.binary = testing_support::HexscribSendBinary();
  send.arguments = {"--stay", file, line.near()};
  send.directory = setup.dir.path();
  const BinaryResult sent = testing_support::RunHexscrib(send);
  ASSERT_EQ(sent.exit_status, 0) << Told(sent);
  // back.bin is named because the default for OUT.BIN would be out.bin, the name of the file that
  // was sent.
  const BinaryResult fetched = Fetch(setup, {line.near(), "OUT.BIN", "back.bin"});
  ASSERT_EQ(fetched.exit_status, 0) << Told(fetched);
  EXPECT_TRUE(setup.dir.ReadFile("back.bin") == bytes) << "the file fetched differs from the one sent";
}

TEST(FetchTest, AFileMissingOnDosEndsWithStatusOneAndNoFile) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, line.far());
  const BinaryResult result = Fetch(setup, {line.near(), "NONE.DAT"});
  // Status 1, not 2: the line and DEBUG worked, and the answer was that the file is not there.
  EXPECT_EQ(result.exit_status, 1) << Told(result);
  EXPECT_NE(result.standard_error.find("no such file on DOS"), std::string::npos) << Told(result);
  EXPECT_TRUE(LeftBeside(setup).empty());
}

// Refused before the line is opened: no DEBUG is needed to see it.
struct Refusal {
  std::string label;
  std::vector<std::string> arguments;  // after LINE
  int exit_status;
  std::string told;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.label; }

const Refusal kRefusals[] = {
    {"a_program", {"SETUP.EXE"}, 1, "REN SETUP.EXE SETUP.EX_"},
    {"a_hex_file", {"C:\\ROM.HEX"}, 1, "REN ROM.HEX ROM.HE_"},
    {"a_device", {"COM1"}, 1, "names a DOS device"},
    {"a_device_with_an_extension", {"AUX.DAT"}, 1, "names a DOS device"},
    {"no_dos_name", {"TOOLONGNAME.DAT"}, 1, "is no DOS name"},
    {"an_existing_file", {"DATA.BIN", "kept.bin"}, 2, "'kept.bin' exists; it was left as it is"},
    {"an_existing_link", {"DATA.BIN", "dangling"}, 2, "'dangling' exists; it was left as it is"},
    {"a_folder_that_is_not_there", {"DATA.BIN", "none/data.bin"}, 2, "No such file or directory"},
};

class RefusedFetch : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedFetch, AsksNothingAndTouchesNothing) {
  const Refusal& refusal = GetParam();
  DosDrive setup;
  setup.dir.WriteFile("kept.bin", "mine");
  ASSERT_EQ(symlink("nowhere", setup.dir.PathOf("dangling").c_str()), 0);
  // This line does not exist. Were it opened before the names were checked, the message would
  // speak of it and the text looked for would be missing.
  std::vector<std::string> arguments = {setup.dir.PathOf("no-line-here")};
  arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
  const BinaryResult result = Fetch(setup, arguments);
  EXPECT_EQ(result.exit_status, refusal.exit_status) << Told(result);
  EXPECT_NE(result.standard_error.find(refusal.told), std::string::npos) << Told(result);
  EXPECT_EQ(setup.dir.ReadFile("kept.bin"), "mine");
  EXPECT_EQ(LeftBeside(setup), (std::vector<std::string>{"dangling", "kept.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedFetch, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.label; });

// ---- A line of the tests' own -------------------------------------------

// Changes what DEBUG sends, character by character, in a way of its own.
class StreamFaults : public LineFaults {
 public:
  explicit StreamFaults(std::function<void(std::string& out, char ch, const std::string& line)> change)
      : change_(std::move(change)) {}
  void FromDebug(std::string& chunk) override {
    std::string out;
    for (const char ch : chunk) {
      change_(out, ch, line_);
      // Grows by what DEBUG sent, not by what change_ made of it, and starts afresh at an LF even
      // when change_ dropped that LF. Positions in line_ thus stay true to the dump however the
      // output was damaged, and they carry over when a chunk ends inside a line.
      line_ = ch == '\n' ? std::string() : line_ + ch;
    }
    chunk = out;
  }

 private:
  std::function<void(std::string& out, char ch, const std::string& line)> change_;
  std::string line_;  // what came of the current line so far
};

bool IsHexDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

// A dump line so far: "SSSS:OOOO  " and more.
bool InDumpLine(const std::string& line) { return line.size() >= 11 && line[4] == ':' && line.substr(9, 2) == "  "; }

struct StreamFault {
  std::string label;
  // Makes a new fault for each test, so that each starts its random series from the beginning and
  // a failure does not depend on which tests ran before.
  std::function<std::function<void(std::string&, char, const std::string&)>()> make;
};

void PrintTo(const StreamFault& fault, std::ostream* os) { *os << fault.label; }

// Now and then (one in `every`, at random but the same each run) a
// character that `chosen` picks is handed to `change`: a line does not
// damage the same place each time it is read.
std::function<void(std::string&, char, const std::string&)> EveryNth(
    int every, std::function<bool(char, const std::string&)> chosen,
    std::function<void(std::string&, char)> change) {
  // Held by shared_ptr for two reasons: the lambda's call operator is const and could not advance
  // a generator captured by value, and copies of the std::function go on with one series instead
  // of each repeating it.
  auto random = std::make_shared<std::minstd_rand>(every);
  return [=](std::string& out, char ch, const std::string& line) {
    // The generator is drawn from only for characters that were chosen, so `every` counts those
    // and not the whole stream: 90 with line ends means about one in ninety, some twenty over the
    // 1,875 rows that 30,000 bytes make.
    if (chosen(ch, line) && (*random)() % every == 0) {
      change(out, ch);
    } else {
      out.push_back(ch);
    }
  };
}

const StreamFault kDeliveredThrough[] = {
    {"a_digit_changed",
     [] {
       // The new digit always differs from the old: 0 becomes 1, and another digit becomes 0.
       // Addresses and the letters A to F in the text column can be hit too, not just the values.
       return EveryNth(
           1500, [](char ch, const std::string&) { return IsHexDigit(ch); },
           [](std::string& out, char ch) { out.push_back(ch == '0' ? '1' : '0'); });
     }},
    {"a_character_lost",
     [] {
       return EveryNth(
           2500, [](char, const std::string&) { return true; }, [](std::string&, char) {});
     }},
    {"a_line_end_lost",
     [] {
       return EveryNth(
           90, [](char ch, const std::string&) { return ch == '\n'; }, [](std::string&, char) {});
     }},
    // The first value of a line, 00h to 1Fh, made another of them: the text
    // column shows '.' for either, so only the sum can tell.
    {"a_value_the_text_column_cannot_tell",
     [] {
       return EveryNth(
           40,
           [](char ch, const std::string& line) {
             // Eleven characters of address and spaces come first, so index 11 is the value's
             // first digit and ch its second. With 0 or 1 in front the value is under 20h: 1F
             // becomes 10, and 00 becomes 01.
             return InDumpLine(line) && line.size() == 12 && (line[11] == '0' || line[11] == '1') && IsHexDigit(ch);
           },
           [](std::string& out, char ch) { out.push_back(ch == '0' ? '1' : '0'); });
     }},
};

class FaultyLine : public testing::TestWithParam<std::tuple<Generation, StreamFault>> {};

TEST_P(FaultyLine, TheFileIsStillFetchedExactly) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const auto& [generation, fault] = GetParam();
  DosDrive setup;
  const std::string bytes = RandomBytes(30000, 31);
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", bytes);
  StreamFaults faults(fault.make());
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(generation, setup.drive_c, socat.far());
  // DEBUG's characters pass socat's far end, its near end and the relay before they reach the
  // program. faults is built before the relay that calls it, and so outlives it.
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Fetch(setup, {relay.program_side(), "DATA.BIN"});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_TRUE(setup.dir.ReadFile("data.bin") == bytes) << "the file fetched differs";
  EXPECT_EQ(LeftBeside(setup), std::vector<std::string>{"data.bin"});
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, FaultyLine,
                         testing::Combine(testing::Values(Generation::kFree, Generation::kOld),
                                          testing::ValuesIn(kDeliveredThrough)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(FaultyLineTest, ALineThatKeepsDamagingTheSameBlockEndsWithNoFile) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", RandomBytes(9000, 9));
  // The first value of every line of the second block, where the text
  // column cannot tell.
  StreamFaults faults([](std::string& out, char ch, const std::string& line) {
    // No random draw here: the same digits are changed at each reading, so asking again cannot
    // help. Rows at offsets below 0100h qualify where the segment is not 0000, and a first value
    // of 05 arrives as 00.
    const bool chosen = InDumpLine(line) && line.size() == 12 && line.substr(5, 2) == "00" &&
                        (line[11] == '0' || line[11] == '1') && line.compare(0, 4, "0000") != 0;
    out.push_back(chosen ? (ch == '0' ? '1' : '0') : ch);
  });
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Fetch(setup, {relay.program_side(), "DATA.BIN"});
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  EXPECT_NE(result.standard_error.find("nothing was written"), std::string::npos) << Told(result);
  EXPECT_TRUE(LeftBeside(setup).empty());
}

TEST(FaultyLineTest, ADebugThatFallsSilentEndsWithNoFile) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", RandomBytes(30000, 3));
  auto carried = std::make_shared<size_t>(0);
  StreamFaults faults([carried](std::string& out, char ch, const std::string&) {
    // Passes 39,999 characters and then nothing more. A dump of 30,000 bytes takes about 90,000
    // characters for the values alone, so the silence falls inside the transfer and the program
    // has to give up by itself.
    if (++*carried < 40000) out.push_back(ch);
  });
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kOld, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Fetch(setup, {relay.program_side(), "DATA.BIN"});
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  EXPECT_NE(result.standard_error.find("nothing was written"), std::string::npos) << Told(result);
  EXPECT_TRUE(LeftBeside(setup).empty());
}

// Interrupts the program once `lines` dump lines have come from DEBUG.
class InterruptingLine : public LineFaults {
 public:
  explicit InterruptingLine(int lines) : lines_(lines) {}
  void FromDebug(std::string& chunk) override {
    for (const char ch : chunk) {
      // Equality, not >=, so the signal is sent at most once. While program is 0, kill would
      // signal the whole process group, the test included, hence the last condition. seen_ counts
      // on meanwhile, so program has to be set before the LF that matters arrives.
      if (ch == '\n' && ++seen_ == lines_ && program > 0) kill(program, SIGINT);
    }
  }
  std::atomic<pid_t> program = 0;

 private:
  int lines_;
  int seen_ = 0;
};

TEST(InterruptTest, StopsBeforeTheNextCommandWithNoFileAndTheLinePutBack) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  testing_support::WriteWholeFile(setup.drive_c + "/data.bin", RandomBytes(100000, 4));
  // 100,000 bytes make 6,250 rows, so a signal after 1,000 lines arrives well inside the transfer.
  InterruptingLine faults(1000);
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  struct termios before {};
  ASSERT_EQ(tcgetattr(relay.program_terminal(), &before), 0);

  const std::string errors = setup.dir.PathOf("errors.txt");
  // Spawned rather than run to its end, as the pid is needed while the program works. Its errors
  // go to a file in the setup's directory, which is why errors.txt is the one name expected at the
  // end.
  const pid_t pid = testing_support::SpawnWithErrorsTo(testing_support::HexscribFetchBinary(),
                                                       {relay.program_side(), "DATA.BIN"}, setup.dir.path(), errors);
  ASSERT_GT(pid, 0);
  faults.program = pid;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  const std::string told = testing_support::ReadWholeFile(errors);
  // The program has to die of the signal itself and not exit with a status of its own, so that a
  // shell that started it sees the interrupt.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << told;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_NE(told.find("stopped by a signal before"), std::string::npos) << told;
  EXPECT_NE(told.find("nothing was written, and DEBUG is at its prompt"), std::string::npos) << told;
  struct termios after {};
  ASSERT_EQ(tcgetattr(relay.program_terminal(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  // R makes DEBUG list its registers, which it does only when it is at its prompt. AX= in the
  // answer shows that no command was left half done on the line.
  const std::string answer = relay.AskDebug("R");
  EXPECT_NE(answer.find("AX="), std::string::npos) << answer;
  EXPECT_EQ(LeftBeside(setup), std::vector<std::string>{"errors.txt"});
}

}  // namespace
