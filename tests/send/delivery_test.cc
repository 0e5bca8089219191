// hexscrib-send against the real DEBUGs of both generations under the DOS
// emulator: through two pseudo-terminals joined by socat, the file DEBUG
// writes is compared with FILE; through a relay of the tests' own, the line
// loses, changes and delays bytes, and DEBUG seems to refuse or to fall
// silent, and the run still delivers exactly or ends with nothing on DOS.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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
using testing_support::TempDir;
using testing_support::Told;

// Returns once the program has ended, so callers set up the line, and DEBUG where they need one,
// before the call. The exit status and standard error in the result are what the tests judge.
BinaryResult Send(const DosDrive& setup, std::vector<std::string> arguments) {
  BinaryRun run;
  run.binary = testing_support::HexscribSendBinary();
  run.arguments = std::move(arguments);
  run.directory = setup.dir.path();
  return testing_support::RunHexscrib(run);
}

// ---- Round trips through socat ------------------------------------------

struct RoundTrip {
  // Becomes part of a test name, so it must be unique in its table and hold just letters, digits
  // and underscores.
  std::string label;
  // A function rather than the bytes themselves, so that the large files are made when a test runs
  // and not when the table is built or copied.
  std::function<std::string()> bytes;
};

// GoogleTest finds this by the argument's type; without it a failing case would be shown as a dump
// of the struct's raw memory.
void PrintTo(const RoundTrip& trip, std::ostream* os) { *os << trip.label; }

// Zeros with islands of data: runs of every length, across rows and blocks.
std::string MostlyZeros() {
  std::string bytes(90000, '\0');
  const std::string data = RandomBytes(bytes.size(), 7);
  // The step uses the length of the island just written, then the length moves on: islands start
  // at 0, 313 and 639 with lengths 1, 2 and 3. After 37 the length returns to 1. A full cycle
  // spans 20,239 bytes, so 90,000 bytes hold more than four, and the islands fall at changing
  // places within rows.
  for (size_t at = 0, length = 1; at < bytes.size(); at += 300 + length * 13, length = length % 37 + 1) {
    // The bound cuts off an island that would run past the end of the file.
    for (size_t i = at; i < std::min(bytes.size(), at + length); ++i) bytes[i] = data[i];
  }
  return bytes;
}

// 65,280 is FF00h, 256 bytes short of 64 KB, and the case after it goes one byte over. The single
// byte 0Dh is the CR that ends a command line, so it must arrive as data. The runs of zeros are
// there beside random data because a file of zeros must come out at its full length too.
const RoundTrip kRoundTrips[] = {
    {"empty", [] { return std::string(); }},
    {"one_byte", [] { return std::string("\x0D"); }},
    {"sixteen_bytes", [] { return RandomBytes(16, 16); }},
    {"one_segment", [] { return RandomBytes(65280, 65280); }},
    {"one_segment_and_a_byte", [] { return RandomBytes(65281, 65281); }},
    {"two_hundred_thousand", [] { return RandomBytes(200000, 200000); }},
    {"every_byte_value", AllByteValues},
    {"all_zeros", [] { return std::string(70000, '\0'); }},
    {"mostly_zeros", MostlyZeros},
};

// Nine files for each of two generations, 18 runs in all.
class SocatRoundTrip : public testing::TestWithParam<std::tuple<Generation, RoundTrip>> {};

TEST_P(SocatRoundTrip, DebugWritesTheFileExactly) {
  // The text names what is missing and becomes the reason for the skip. GTEST_SKIP returns from
  // the test, so no line or emulator is started without its tools.
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const auto& [generation, trip] = GetParam();
  DosDrive setup;
  const std::string bytes = trip.bytes();
  const std::string file = setup.File("data.bin", bytes);
  // The line comes before the DEBUG that is attached to its far end. Locals are destroyed in
  // reverse, so DEBUG goes first, then the line, and the directory that both use goes last.
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(generation, setup.drive_c, line.far());
  const BinaryResult result = Send(setup, {file, line.near()});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  // The whole listing is compared, so a stray second file on the drive fails the test as well. The
  // drive shows the name in lower case, while the messages give it as DATA.BIN.
  ASSERT_EQ(setup.OnDos(), std::vector<std::string>{"data.bin"});
  // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both files on a mismatch, up
  // to 200,000 bytes each.
  EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes) << "the file DEBUG wrote differs";
  EXPECT_NE(result.standard_error.find("DATA.BIN: "), std::string::npos) << result.standard_error;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SocatRoundTrip,
                         testing::Combine(testing::Values(Generation::kFree, Generation::kOld),
                                          testing::ValuesIn(kRoundTrips)),
                         [](const auto& info) {
                           // Joins the two parameters into one name, which must differ for each
                           // pair or GoogleTest rejects the suite.
                           return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

class SocatNames : public testing::TestWithParam<Generation> {};

TEST_P(SocatNames, AFileOfThatNameIsLeftUnlessReplaceIsGiven) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(5000, 5);
  const std::string file = setup.File("notes.txt", bytes);
  // Put on the drive before DEBUG starts, with contents unlike those sent, so that a file
  // overwritten in error shows.
  testing_support::WriteWholeFile(setup.drive_c + "/notes.txt", "kept\r\n");
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(GetParam(), setup.drive_c, line.far());
  const BinaryResult refused = Send(setup, {file, line.near()});
  // Status 1 goes with a file that is turned down, here for its name and below for its size; a
  // line or a DEBUG that fails during the run gives 2 in the later tests.
  EXPECT_EQ(refused.exit_status, 1) << Told(refused);
  EXPECT_NE(refused.standard_error.find("NOTES.TXT exists on DOS"), std::string::npos) << refused.standard_error;
  EXPECT_EQ(setup.ReadOnDos("notes.txt"), "kept\r\n");
  // DEBUG was left at its prompt: the same DEBUG takes the next run.
  const BinaryResult replaced = Send(setup, {"--replace", file, line.near()});
  ASSERT_EQ(replaced.exit_status, 0) << Told(replaced);
  EXPECT_TRUE(setup.ReadOnDos("notes.txt") == bytes);
}

TEST_P(SocatNames, AProgramIsWrittenUnderANameDebugTakesWithItsRenameCommand) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(3000, 3);
  const std::string file = setup.File("tool.bin", bytes);
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(GetParam(), setup.drive_c, line.far());
  // --name sets the name on DOS, so tool.bin appears nowhere there. DEBUG will not write an .EXE,
  // so setup.exe has to travel as SETUP.EX_ and be renamed by the user afterwards.
  const BinaryResult result = Send(setup, {"--name", "setup.exe", file, line.near()});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_EQ(setup.OnDos(), std::vector<std::string>{"setup.ex_"});
  EXPECT_TRUE(setup.ReadOnDos("setup.ex_") == bytes);
  EXPECT_NE(result.standard_error.find("REN SETUP.EX_ SETUP.EXE"), std::string::npos) << result.standard_error;
}

TEST_P(SocatNames, AFileLargerThanDosMemoryIsRefusedBeforeAnyByteIsSent) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  // More than the 655,360 bytes of DOS conventional memory, so no DEBUG could hold the file,
  // whatever else is loaded.
  const std::string file = setup.File("huge.bin", RandomBytes(700000, 1));
  SocatLine line(setup.dir.path());
  EmulatedDebug debug(GetParam(), setup.drive_c, line.far());
  const BinaryResult result = Send(setup, {file, line.near()});
  EXPECT_EQ(result.exit_status, 1) << Told(result);
  // The refusal has to name the way that does work for such a file.
  EXPECT_NE(result.standard_error.find("hexscrib-exact --split"), std::string::npos) << result.standard_error;
  EXPECT_TRUE(setup.OnDos().empty());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SocatNames, testing::Values(Generation::kFree, Generation::kOld),
                         [](const auto& info) { return NameOf(info.param); });

// ---- A line of the tests' own -------------------------------------------

// A row of the file (not the check code, which names its segment).
bool IsFileRow(const std::string& chunk) {
  // "E 1000 ..." is a row of the file; a row whose address has a segment and a colon is not. The
  // test looks at the start of the chunk, so it relies on a chunk beginning with its command.
  return chunk.starts_with("E ") && chunk.find(':') == std::string::npos;
}

// Changes every `every`-th row of the file on its way to DEBUG.
class RowFaults : public LineFaults {
 public:
  // `change` edits the row in place and may leave it alone, which lets a test pass 1 for `every`
  // and choose the rows itself.
  RowFaults(int every, std::function<void(std::string&)> change) : every_(every), change_(std::move(change)) {}
  void ToDebug(std::string& chunk) override {
    // The order of the && matters: rows_ counts rows of the file and nothing else. With 37, rows
    // 37, 74 and 111 are changed. Rows sent again are counted too, so the fault moves on instead
    // of striking the same address each time.
    if (IsFileRow(chunk) && ++rows_ % every_ == 0) change_(chunk);
  }

 private:
  int every_;
  std::function<void(std::string&)> change_;
  int rows_ = 0;
};

// The character before the CR: the last value's last digit.
char& LastDigit(std::string& row) { return row[row.size() - 2]; }

struct LineFault {
  std::string label;
  // Counted over the rows of the file, those sent again included.
  int every;
  std::function<void(std::string&)> change;
};

void PrintTo(const LineFault& fault, std::ostream* os) { *os << fault.label; }

// The faults differ in what DEBUG can notice. G is no hexadecimal digit, so DEBUG itself objects.
// A changed or lost digit (3F turned into 31 or 3) is still a valid row, which only a check of
// memory can find. A lost blank joins two values, 3F 41 becoming 3F41. The value change picks 2
// where the digit was 1 and 1 otherwise, so the row is sure to differ from the one sent.
const LineFault kDeliveredThrough[] = {
    {"a_value_changed", 37, [](std::string& row) { LastDigit(row) = LastDigit(row) == '1' ? '2' : '1'; }},
    {"a_value_made_no_number", 41, [](std::string& row) { LastDigit(row) = 'G'; }},
    {"a_digit_lost", 43, [](std::string& row) { row.erase(row.size() - 2, 1); }},
    {"a_blank_lost", 29, [](std::string& row) { row.erase(row.rfind(' '), 1); }},
    // The row lands elsewhere in the window, perhaps in a block already checked.
    {"its_address_changed", 31, [](std::string& row) { row[2] = row[2] == '1' ? '2' : '1'; }},
};

class FaultyLine : public testing::TestWithParam<std::tuple<Generation, LineFault>> {};

TEST_P(FaultyLine, TheFileIsStillDeliveredExactly) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const auto& [generation, fault] = GetParam();
  DosDrive setup;
  const std::string bytes = RandomBytes(70000, 11);
  const std::string file = setup.File("data.bin", bytes);
  // Declared before the relay that calls it, so that it is destroyed after it.
  RowFaults faults(fault.every, fault.change);
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(generation, setup.drive_c, socat.far());
  // The relay sits between the program and socat's near end, so both directions pass through
  // `faults` before they go on.
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes) << "the file DEBUG wrote differs";
  // Shows that the faults struck: a line that changed nothing would pass the checks above as well.
  EXPECT_EQ(result.standard_error.find("; 0 blocks sent again"), std::string::npos) << result.standard_error;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, FaultyLine,
                         testing::Combine(testing::Values(Generation::kFree, Generation::kOld),
                                          testing::ValuesIn(kDeliveredThrough)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(FaultyLineTest, ALineThatKeepsChangingTheSameBlockEndsTheRunWithNothingWritten) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string file = setup.File("data.bin", RandomBytes(9000, 9));
  // The first row of the second block, every time it is sent.
  RowFaults faults(1, [](std::string& row) {
    // The change depends on the digit alone, so the same row is spoiled in the same way at each
    // sending, and no number of repeats can make the block good.
    if (row.starts_with("E 1000 ")) LastDigit(row) = LastDigit(row) == '1' ? '2' : '1';
  });
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  // Status 2 instead of 0, although the other blocks arrived: a file with one wrong block must not
  // be written at all.
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  // Three repeats after the first sending, so the block went out four times before the run gave
  // up.
  EXPECT_NE(result.standard_error.find("after it was sent again 3 times"), std::string::npos) << Told(result);
  EXPECT_NE(result.standard_error.find("DEBUG has written nothing"), std::string::npos);
  EXPECT_TRUE(setup.OnDos().empty());
}

// The check code sits just after the file, within the 64 KB its last rows
// can address: a row that lands there is not the end of the check.
TEST(FaultyLineTest, ARowThatLandsOnTheCheckCodeIsFoundBeforeTheCodeRuns) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(9000, 12);
  const std::string file = setup.File("data.bin", bytes);
  // 9,000 bytes end in paragraph 233h: the code is at offset 2330 of the window.
  bool changed = false;
  // `changed` is captured by reference and makes this a single fault: when the block is sent
  // again, its row passes untouched and the run can succeed.
  RowFaults faults(1, [&changed](std::string& row) {
    if (changed || !row.starts_with("E 2000 ")) return;
    // Replaces the four digits after "E " and keeps the values. 9,000 is 2328h, and the next
    // multiple of 16 is 2330h, so the row's bytes fall on the start of the code.
    row.replace(2, 4, "2330");
    changed = true;
  });
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  // Guards the test itself: if no row began with that address, the file would arrive whole without
  // the fault ever having happened.
  EXPECT_TRUE(changed);
  EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes) << "the file DEBUG wrote differs";
}

// DEBUG waits for the end of a row whose CR was lost: a lone CR ends it.
TEST(FaultyLineTest, ALostCarriageReturnIsMadeGoodByALoneOne) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string bytes = RandomBytes(9000, 8);
  const std::string file = setup.File("data.bin", bytes);
  // Takes the CR off every 50th row. DEBUG goes on reading the same line and gives no prompt, so a
  // row sent again at this point would be joined to the unfinished one.
  RowFaults faults(50, [](std::string& row) { row.pop_back(); });
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  ASSERT_EQ(result.exit_status, 0) << Told(result);
  EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes) << "the file DEBUG wrote differs";
}

// Answers a chosen command, the `nth` time it is sent, with "^ Error".
class RefusingLine : public LineFaults {
 public:
  // `command` is matched as a prefix, so "E " takes in the rows of the check code as well as those
  // of the file.
  RefusingLine(std::string command, int nth) : command_(std::move(command)), nth_(nth) {}
  void ToDebug(std::string& chunk) override {
    // seen_ grows only on a match, so the flag is set for exactly one command. The command itself
    // still goes to DEBUG, which carries it out; just the answer is false.
    refuse_next_ = chunk.starts_with(command_) && ++seen_ == nth_;
  }
  void FromDebug(std::string& chunk) override {
    // Replies to other commands pass unchanged.
    if (!refuse_next_) return;
    refuse_next_ = false;
    // Ends in DEBUG's prompt, so that the program sees a command refused and not a DEBUG fallen
    // silent.
    chunk = "\r\n    ^ Error\r\n-";
  }

 private:
  std::string command_;
  int nth_;
  int seen_ = 0;
  // Set on the way to DEBUG and cleared on the way back, so it is atomic in case two threads carry
  // the two directions. seen_ is used in one direction and needs no such care.
  std::atomic<bool> refuse_next_ = false;
};

struct Refusal {
  std::string label;
  std::string command;
  // Counted from 1: with 2, the first "R SI" gets its true answer and the second is refused.
  int nth;
  int exit_status;  // 0: delivered all the same; 2: nothing written
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.label; }

// What DEBUG answers to N, R and E rows is short enough to come in one piece.
const Refusal kRefusals[] = {
    {"a_row", "E ", 20, 0},
    {"the_name", "N ", 1, 2},
    {"a_register", "R SI", 2, 2},
};

class RefusedCommand : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedCommand, IsSeenForWhatItIs) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const Refusal& refusal = GetParam();
  DosDrive setup;
  const std::string bytes = RandomBytes(20000, 20);
  const std::string file = setup.File("data.bin", bytes);
  RefusingLine faults(refusal.command, refusal.nth);
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  EXPECT_EQ(result.exit_status, refusal.exit_status) << Told(result);
  // A refused row can be sent again, so the file still arrives. A refused name or register ends
  // the run instead, before DEBUG is told to write.
  if (refusal.exit_status == 0) {
    EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes);
  } else {
    EXPECT_TRUE(setup.OnDos().empty());
    EXPECT_NE(result.standard_error.find("DEBUG has written nothing"), std::string::npos) << Told(result);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedCommand, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.label; });

// Carries `carried` commands, then neither way again; or carries replies a
// byte at a time, each after a pause.
class SilentOrSlowLine : public LineFaults {
 public:
  // With 60, commands 1 to 60 pass and the 61st is lost; with 0 nothing passes at all.
  explicit SilentOrSlowLine(int carried, std::chrono::microseconds pause = {}) : carried_(carried), pause_(pause) {}
  void ToDebug(std::string& chunk) override {
    // An empty chunk leaves nothing to send on, so DEBUG never sees the command.
    if (++commands_ > carried_) chunk.clear();
  }
  void FromDebug(std::string& chunk) override {
    // Looks at the number of commands sent so far, not at which one is being answered, so a late
    // reply to a carried command is lost too.
    if (commands_ > carried_) chunk.clear();
    // One sleep stands for the pauses of all the bytes in the chunk: 80 bytes at 300 microseconds
    // hold it back for 24 milliseconds.
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_ * static_cast<long>(chunk.size()));
  }

 private:
  int carried_;
  std::chrono::microseconds pause_;
  std::atomic<int> commands_ = 0;
};

TEST(SilentDebugTest, ADebugThatStopsAnsweringEndsTheRunWithNothingWritten) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string file = setup.File("data.bin", RandomBytes(20000, 2));
  // Enough commands for the run to get past its opening and into the rows, which the message
  // checked below confirms: the unanswered command begins with "E ".
  SilentOrSlowLine faults(60);
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kOld, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {file, relay.program_side()});
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  EXPECT_NE(result.standard_error.find("no answer came to \"E "), std::string::npos) << Told(result);
  EXPECT_TRUE(setup.OnDos().empty());
}

TEST(SilentDebugTest, NoDebugAtAllIsToldWhatToTypeOnDos) {
  // Asks for socat alone, because this test starts no emulator and can run where DOS is missing.
  if (const std::string missing = testing_support::SocatMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string file = setup.File("data.bin", "x");
  SilentOrSlowLine faults(0);
  SocatLine socat(setup.dir.path());
  LineRelay relay(faults, socat.near());
  // The rate is given so that the advice can be checked for it: the MODE command shown must carry
  // 19200 for the two ends to agree.
  const BinaryResult result = Send(setup, {"--baud", "19200", file, relay.program_side()});
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  EXPECT_NE(result.standard_error.find("MODE COM1:19200,N,8,1"), std::string::npos) << Told(result);
  EXPECT_NE(result.standard_error.find("DEBUG < COM1 > COM1"), std::string::npos) << Told(result);
}

TEST(SlowDebugTest, RepliesThatComeAByteAtATimeAreReadWhole) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  // Each pass has a drive, a line and a DEBUG of its own, so nothing is left over from the first
  // generation when the second starts.
  for (const Generation generation : {Generation::kFree, Generation::kOld}) {
    DosDrive setup;
    const std::string bytes = RandomBytes(6000, 6);
    const std::string file = setup.File("data.bin", bytes);
    // 1 << 30 is over a thousand million commands, far more than 6,000 bytes need, so the silence
    // never sets in and just the pause acts.
    SilentOrSlowLine faults(1 << 30, std::chrono::microseconds(300));
    SocatLine socat(setup.dir.path());
    EmulatedDebug debug(generation, setup.drive_c, socat.far());
    LineRelay relay(faults, socat.near());
    const BinaryResult result = Send(setup, {file, relay.program_side()});
    ASSERT_EQ(result.exit_status, 0) << NameOf(generation) << ": " << Told(result);
    EXPECT_TRUE(setup.ReadOnDos("data.bin") == bytes) << NameOf(generation);
  }
}

// ---- An interrupt ---------------------------------------------------------

// Interrupts the program once `rows` rows of the file have gone to DEBUG.
class InterruptingLine : public LineFaults {
 public:
  explicit InterruptingLine(int rows) : rows_(rows) {}
  void ToDebug(std::string& chunk) override {
    // Equality sends the signal once, at the row that brings the count to rows_. The test of
    // `program` is needed because kill with a pid of 0 would signal the tests' own process group.
    if (IsFileRow(chunk) && ++seen_ == rows_ && program > 0) kill(program, SIGINT);
  }
  // Filled in after the start, since the relay must exist before the program can be given its
  // name. Until then it is 0 and no signal is sent.
  std::atomic<pid_t> program = 0;

 private:
  int rows_;
  int seen_ = 0;
};

TEST(InterruptTest, StopsBeforeTheNextCommandWithDebugAtItsPromptAndTheLinePutBack) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string file = setup.File("data.bin", RandomBytes(100000, 4));
  // Row 300 falls well inside a file of 100,000 bytes, so the signal comes with most of the work
  // still to do.
  InterruptingLine faults(300);
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  struct termios before {};
  // Taken before the program starts, while the settings are still those it must put back. The
  // descriptor is the relay's, so it can be read again when the program is gone.
  ASSERT_EQ(tcgetattr(relay.program_terminal(), &before), 0);

  const std::string errors = setup.dir.PathOf("errors.txt");
  // Started without waiting, unlike Send, because the pid is needed while the program runs. Its
  // messages go to a file that is read after it has ended.
  const pid_t pid = testing_support::SpawnWithErrorsTo(testing_support::HexscribSendBinary(),
                                                       {file, relay.program_side()}, setup.dir.path(), errors);
  ASSERT_GT(pid, 0);
  faults.program = pid;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  // The program has to end by the signal and not with an exit status, so that a shell that started
  // it can see the interrupt.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << testing_support::ReadWholeFile(errors);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const std::string told = testing_support::ReadWholeFile(errors);
  EXPECT_NE(told.find("stopped by a signal before"), std::string::npos) << told;
  EXPECT_NE(told.find("DEBUG has written nothing, and is at its prompt"), std::string::npos) << told;
  struct termios after {};
  ASSERT_EQ(tcgetattr(relay.program_terminal(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  // DEBUG takes a command at once: the row in progress was finished.
  const std::string answer = relay.AskDebug("R");
  // R prints the registers, AX among them. Had the last row been left unfinished, the R would have
  // been read as more of that row.
  EXPECT_NE(answer.find("AX="), std::string::npos) << answer;
  EXPECT_TRUE(setup.OnDos().empty());
}

}  // namespace

namespace {

// The DOS emulator has no UART: its ports read FF.
class NoFaults : public LineFaults {};

TEST(FastTest, WithoutASerialPortOnDosEndsWithNothingWrittenAndDebugAtItsPrompt) {
  if (const std::string missing = DosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosDrive setup;
  const std::string file = setup.File("data.bin", RandomBytes(5000, 5));
  // The relay is wanted here for AskDebug and not for faults: the chunks go through as they are.
  NoFaults faults;
  SocatLine socat(setup.dir.path());
  EmulatedDebug debug(Generation::kFree, setup.drive_c, socat.far());
  LineRelay relay(faults, socat.near());
  const BinaryResult result = Send(setup, {"--fast", file, relay.program_side()});
  // The file is small and the line is sound, so the missing port is the one thing that can stop
  // the run.
  EXPECT_EQ(result.exit_status, 2) << Told(result);
  EXPECT_NE(result.standard_error.find("--fast needs a serial port on the DOS side"), std::string::npos)
      << Told(result);
  // --fast has to find out about the port before anything is written, and leave DEBUG ready for a
  // run without it.
  EXPECT_NE(result.standard_error.find("DEBUG has written nothing, and is at its prompt"), std::string::npos);
  relay.Stop();
  const std::string answer = relay.AskDebug("R");
  // Asks DEBUG itself, so that the message about the prompt is not simply believed.
  EXPECT_NE(answer.find("AX="), std::string::npos) << answer;
  EXPECT_TRUE(setup.OnDos().empty());
}

}  // namespace
