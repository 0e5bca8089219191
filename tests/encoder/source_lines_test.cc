// The source line reader on channel 1, driven the way the run driver drives
// it (AtEndOfInput before every ReadSourceLine) over the fake DOS layer, so
// that the size of every read request, short reads, refused reads and devices
// can be arranged and observed.
#include "encoder/source_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/error_codes.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "dos/testing/fake_dos.h"
#include "encoder/text.h"
#include "front/program.h"
#include "front/run_driver.h"
#include "support/test_program.h"
#include "support/usage_screen.h"

namespace {

using dos::FakeCall;
using dos::FakeFault;
using dos::Status;
using hexscrib::Direction;
using hexscrib::ErrorCode;
using hexscrib::kInFileChannel;
using testing_support::FakeRun;

constexpr char kInFile[] = "C:\\WORK\\IN.TXT";
constexpr uint16_t kBlock = 512;

// Bytes written as numbers, so that no hex escape runs into the next letter.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// A line of `length` letters whose pattern does not repeat every 255 bytes,
// so a piece stored twice, lost or out of order changes the line.
std::string Letters(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
  return line;
}

// A program over a fake DOS whose current directory is C:\WORK.
class WorkRun : public FakeRun {
 public:
  WorkRun() { fake().SetCurrentDirectory("WORK"); }
};

// Start-up as the driver does it, failures delivered to the test, and `name`
// open for reading on channel 1.
void OpenInput(FakeRun& run, const std::string& name = "IN.TXT") {
  run.StartUpWithErrorReport();
  hexscrib::OpenChannel(run.runtime(), name, kInFileChannel, Direction::kReading);
}

bool AtEnd(FakeRun& run) { return hexscrib::AtEndOfInput(run.runtime(), kInFileChannel); }
hexscrib::Text ReadLine(FakeRun& run) {
  hexscrib::Text line(run.texts());
  hexscrib::ReadSourceLine(run.runtime(), run.program().run.gathering, kInFileChannel, line);
  return line;
}
ErrorCode FailureOf(FakeRun& run, const std::function<void()>& step) {
  return testing_support::DeliveredFailureCode(run.runtime(), step);
}

// Every line, in the driver's calling order. The bound only keeps a faulty
// reader from looping for ever.
std::vector<std::string> ReadAllLines(FakeRun& run) {
  std::vector<std::string> lines;
  while (!AtEnd(run)) {
    lines.emplace_back(ReadLine(run).view());
    if (lines.size() > 100000) {
      ADD_FAILURE() << "the reader never reached the end of input";
      break;
    }
  }
  return lines;
}

// The lines of a disk file IN.TXT holding `bytes`, read with requests that
// return at most `chunk` bytes each (0: as many as asked for).
std::vector<std::string> LinesOfFile(const std::string& bytes, uint16_t chunk = 0) {
  WorkRun run;
  run.fake().AddFile(kInFile, bytes);
  run.fake().SetReadChunk(chunk);
  OpenInput(run);
  return ReadAllLines(run);
}

// A whole run as RunProgram does it, but on the test's own program, so that
// the test can size its storage and look at it afterwards.
int RunWhole(FakeRun& run, const std::vector<std::string>& arguments) {
  return hexscrib::RunProgram(run.program(), arguments);
}

// One program per test, over a fake DOS in C:\WORK.
class SourceLineReader : public ::testing::Test {
 protected:
  WorkRun run_;
  dos::FakeDos& fake_ = run_.fake();
};

// ---- the reading rules, under every size of read ----

struct LineCase {
  const char* label;
  std::string input;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class ReadingRules : public SourceLineReader, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadingRules, GiveTheSameLinesForFullAndShortReads) {
  const LineCase& c = GetParam();
  for (const uint16_t chunk : {0, 1, 3, 7}) {
    SCOPED_TRACE("read chunk " + std::to_string(chunk));
    EXPECT_EQ(LinesOfFile(c.input, chunk), c.lines);
  }
}

// With one byte per request the requests count the bytes taken from the
// system: every byte up to and including the first 1Ah exactly once, or every
// byte and one empty request at the physical end. Look-ahead and look-behind
// must put bytes back instead of reading them again, and nothing behind a
// 1Ah may be asked for.
TEST_P(ReadingRules, RequestEveryByteUpToTheEndMarkExactlyOnce) {
  const LineCase& c = GetParam();
  fake_.AddFile(kInFile, c.input);
  fake_.SetReadChunk(1);
  OpenInput(run_);
  EXPECT_EQ(ReadAllLines(run_), c.lines);
  const size_t mark = c.input.find('\x1A');
  const size_t expected = mark == std::string::npos ? c.input.size() + 1 : mark + 1;
  const std::vector<uint16_t> requests = fake_.ReadRequests(kInFile);
  EXPECT_EQ(requests.size(), expected);
  for (const uint16_t request : requests) EXPECT_EQ(request, kBlock);

  // Once at the end, the end is final and costs no further request.
  EXPECT_TRUE(AtEnd(run_));
  EXPECT_TRUE(AtEnd(run_));
  EXPECT_EQ(fake_.ReadRequests(kInFile).size(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, ReadingRules,
    ::testing::Values(
        LineCase{"EmptyFile", "", {}},
        LineCase{"LastLineWithoutLineEnd", Bytes({0x41}), {"A"}},
        LineCase{"CrLfEndsTheLineAndNoEmptyLineFollows", Bytes({0x41, 0x0D, 0x0A}), {"A"}},
        LineCase{"CrAloneEndsTheLine", Bytes({0x41, 0x0D, 0x42}), {"A", "B"}},
        LineCase{"CrCrLfGivesAnEmptyLine", Bytes({0x41, 0x0D, 0x0D, 0x0A, 0x42}), {"A", "", "B"}},
        LineCase{"CrBehindAConsumedLfEndsAnEmptyLine", Bytes({0x0D, 0x0A, 0x0D, 0x41}), {"", "", "A"}},
        LineCase{"CrLfCrLfGivesAnEmptySecondLine", Bytes({0x41, 0x0D, 0x0A, 0x0D, 0x0A}), {"A", ""}},
        LineCase{"LfAloneIsData", Bytes({0x41, 0x0A, 0x42, 0x0D, 0x0A}), {Bytes({0x41, 0x0A, 0x42})}},
        LineCase{"LfAtTheEndOfTheFileIsData", Bytes({0x41, 0x0A}), {Bytes({0x41, 0x0A})}},
        LineCase{"LfCrAtTheStartIsData", Bytes({0x0A, 0x0D}), {Bytes({0x0A, 0x0D})}},
        LineCase{"CrDirectlyBehindLfIsData", Bytes({0x41, 0x0A, 0x0D, 0x42, 0x0D, 0x0A}),
                 {Bytes({0x41, 0x0A, 0x0D, 0x42})}},
        LineCase{"SecondCrBehindLfCrEndsTheLine", Bytes({0x41, 0x0A, 0x0D, 0x0D, 0x42}),
                 {Bytes({0x41, 0x0A, 0x0D}), "B"}},
        LineCase{"LfCrLfCrIsAllData", Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x0D, 0x42}),
                 {Bytes({0x41, 0x0A, 0x0D, 0x0A, 0x0D, 0x42})}},
        LineCase{"LfRunThenCrIsData", Bytes({0x41, 0x0A, 0x0A, 0x0D, 0x42, 0x0D}),
                 {Bytes({0x41, 0x0A, 0x0A, 0x0D, 0x42})}},
        LineCase{"NulBetweenLfAndCrLetsTheCrEndTheLine", Bytes({0x41, 0x0A, 0x00, 0x0D, 0x42}),
                 {Bytes({0x41, 0x0A}), "B"}},
        LineCase{"NulBehindCrIsPutBackAndTheLfBehindItIsData", Bytes({0x41, 0x0D, 0x00, 0x0A, 0x42}),
                 {"A", Bytes({0x0A, 0x42})}},
        // The NUL is put back, not taken as the line end's LF: it begins a line.
        LineCase{"NulBehindTheLastCrIsAnEmptyLine", Bytes({0x41, 0x0D, 0x00}), {"A", ""}},
        LineCase{"NulInsideALineIsDropped", Bytes({0x41, 0x00, 0x42, 0x0D, 0x0A}), {"AB"}},
        LineCase{"LoneNulIsAnEmptyLine", Bytes({0x00}), {""}},
        LineCase{"NulsAloneAreOneEmptyLine", Bytes({0x00, 0x00, 0x00}), {""}},
        LineCase{"NulAfterTheLastLineEndIsAnEmptyLine", Bytes({0x41, 0x0D, 0x0A, 0x00}), {"A", ""}},
        LineCase{"EndMarkAloneGivesNoLine", Bytes({0x1A}), {}},
        LineCase{"NothingBehindALeadingEndMarkIsRead", Bytes({0x1A, 0x41}), {}},
        LineCase{"EndMarkEndsTheLineAndTheInput", Bytes({0x41, 0x1A, 0x42, 0x0D, 0x0A}), {"A"}},
        LineCase{"EndMarkInTheLookBehindACr", Bytes({0x41, 0x0D, 0x1A}), {"A"}},
        LineCase{"EndMarkBehindLfCr", Bytes({0x41, 0x0A, 0x0D, 0x1A}), {Bytes({0x41, 0x0A, 0x0D})}},
        LineCase{"OtherControlBytesAreData", Bytes({0x09, 0x1B, 0xFF, 0x7F, 0x0D, 0x0A}),
                 {Bytes({0x09, 0x1B, 0xFF, 0x7F})}},
        LineCase{"CrEndingTheFirstBlockTakesTheLfOfTheNextBlock",
                 std::string(511, 'X') + Bytes({0x0D, 0x0A, 0x42, 0x0D, 0x0A}),
                 {std::string(511, 'X'), "B"}},
        LineCase{"LineEndingAtTheBlockEndThenLookAheadIntoTheNextBlock",
                 std::string(510, 'X') + Bytes({0x0D, 0x0A, 0x42}), {std::string(510, 'X'), "B"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// Random mixes of the bytes that matter: short requests must never change
// the lines, wherever the request boundaries fall.
TEST_F(SourceLineReader, ShortReadsGiveTheLinesOfFullReadsForRandomInputs) {
  static constexpr char kAlphabet[] = {0x00, 0x0A, 0x0A, 0x0D, 0x0D, 0x0D, 0x41, 0x42, 0x1A};
  std::mt19937 random(20240611);
  for (int file = 0; file < 40; ++file) {
    std::string input;
    const size_t length = random() % 1200;
    for (size_t i = 0; i < length; ++i) {
      // 1Ah only now and then, so that most files are read a long way.
      char byte = kAlphabet[random() % sizeof kAlphabet];
      if (byte == 0x1A && random() % 40 != 0) byte = 0x43;
      input.push_back(byte);
    }
    const std::vector<std::string> full = LinesOfFile(input);
    for (const uint16_t chunk : {1, 3, 7}) {
      SCOPED_TRACE("file " + std::to_string(file) + ", read chunk " + std::to_string(chunk));
      EXPECT_EQ(LinesOfFile(input, chunk), full);
    }
  }
}

// ---- block boundaries with full requests ----

TEST_F(SourceLineReader, LfArrivingWithTheNextRequestStillEndsTheLine) {
  fake_.AddFile(kInFile, std::string(511, 'X') + Bytes({0x0D, 0x0A, 0x42, 0x0D, 0x0A}));
  OpenInput(run_);
  EXPECT_EQ(ReadAllLines(run_), (std::vector<std::string>{std::string(511, 'X'), "B"}));
  // The first block, the four bytes behind it, and the empty answer at the end.
  EXPECT_EQ(fake_.ReadRequests(kInFile), (std::vector<uint16_t>{kBlock, kBlock, kBlock}));
}

TEST_F(SourceLineReader, EndMarkInTheSecondBlockStopsAllFurtherRequests) {
  fake_.AddFile(kInFile, std::string(512, 'X') + Bytes({0x1A}) + std::string(700, 'Y') + "\r\n");
  OpenInput(run_);
  EXPECT_EQ(ReadAllLines(run_), (std::vector<std::string>{std::string(512, 'X')}));
  EXPECT_TRUE(AtEnd(run_));
  EXPECT_EQ(fake_.ReadRequests(kInFile), (std::vector<uint16_t>{kBlock, kBlock}));
}

// ---- devices ----

// A character device is read one byte per request, and 1Ah from it is data.
TEST_F(SourceLineReader, CharacterDeviceIsReadByteByByteAndKeepsEndMarks) {
  constexpr char kDevice[] = "C:\\WORK\\SERDEV";
  dos::FakeDevice device;
  device.info = dos::devinfo::kCharacterDevice;
  device.input = Bytes({0x41, 0x1A, 0x42, 0x0D, 0x0A, 0x43});
  fake_.AddDevice(kDevice, device);
  OpenInput(run_, "SERDEV");
  EXPECT_EQ(ReadAllLines(run_), (std::vector<std::string>{Bytes({0x41, 0x1A, 0x42}), "C"}));
  // Six bytes and the empty answer at the end.
  EXPECT_EQ(fake_.ReadRequests(kDevice), std::vector<uint16_t>(7, 1));
}

TEST_F(SourceLineReader, KeyboardDeviceHasNoEndOfInputTest) {
  OpenInput(run_, "KYBD:");
  EXPECT_EQ(FailureOf(run_, [this] { AtEnd(run_); }), hexscrib::err::kIllegalFunctionCall);
}

// A serial port's CR ends the line at once; the LF behind it begins the next
// line as data.
TEST_F(SourceLineReader, SerialPortEndsALineAtCrWithoutTakingTheLf) {
  fake_.SetSerialInput(Bytes({0x41, 0x0D, 0x0A, 0x42, 0x0D, 0x0A, 0x43, 0x0D}));
  OpenInput(run_, "COM1:");
  EXPECT_EQ(ReadAllLines(run_),
            (std::vector<std::string>{"A", Bytes({0x0A, 0x42}), Bytes({0x0A, 0x43})}));
}

// ---- read failures ----

struct ReadFailureCase {
  const char* label;
  uint8_t version;
  uint16_t extended_error;
  ErrorCode code;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.label; }

class RefusedDiskRead : public SourceLineReader,
                        public ::testing::WithParamInterface<ReadFailureCase> {
 protected:
  // IN.TXT of one full block of X and a second line; the refusal hits the
  // read request that follows `good_reads` good ones.
  void Arrange(int good_reads) {
    fake_.AddFile(kInFile, std::string(kBlock, 'X') + "\r\nB\r\n");
    fake_.SetVersion(GetParam().version);
    FakeFault fault;
    fault.call = FakeCall::kRead;
    fault.name_part = "IN.TXT";
    fault.skip = good_reads;
    fault.status = Status::Refused(dos::syserr::kAccessDenied);
    fault.extended_error = GetParam().extended_error;
    fake_.AddFault(fault);
    OpenInput(run_);
    handles_after_opening_ = fake_.open_handles();
  }
  // Nothing is retried and the channel is neither closed nor dropped.
  void ExpectChannelStillOpen(size_t requests) {
    EXPECT_NE(run_.runtime().channels.Find(kInFileChannel), nullptr);
    EXPECT_EQ(fake_.open_handles(), handles_after_opening_);
    EXPECT_EQ(fake_.ReadRequests(kInFile).size(), requests);
  }

  int handles_after_opening_ = 0;
};

TEST_P(RefusedDiskRead, FailsTheEndOfInputTest) {
  Arrange(0);
  EXPECT_EQ(FailureOf(run_, [this] { AtEnd(run_); }), GetParam().code);
  ExpectChannelStillOpen(1);
}

TEST_P(RefusedDiskRead, FailsTheLineBeingGathered) {
  Arrange(1);
  ASSERT_FALSE(AtEnd(run_));
  const size_t used_before = run_.texts().used();
  EXPECT_EQ(FailureOf(run_, [this] { ReadLine(run_); }), GetParam().code);
  // The abandoned line gives back all of its room.
  EXPECT_EQ(run_.texts().used(), used_before);
  ExpectChannelStillOpen(2);
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, RefusedDiskRead,
    ::testing::Values(ReadFailureCase{"AccessDenied", 5, dos::exterr::kAccessDenied, 75},
                      ReadFailureCase{"SharingViolation", 5, dos::exterr::kSharingViolation, 70},
                      ReadFailureCase{"LockViolation", 5, dos::exterr::kLockViolation, 70},
                      // Before version 3 there is no extended error to ask.
                      ReadFailureCase{"SharingViolationOnVersion2", 2, dos::exterr::kSharingViolation, 75}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.label); });

TEST_F(SourceLineReader, RefusedReadOnACharacterDeviceIs57WhateverTheExtendedError) {
  dos::FakeDevice device;
  device.input = "AB\r\n";
  fake_.AddDevice("C:\\WORK\\SERDEV", device);
  FakeFault fault;
  fault.call = FakeCall::kRead;
  fault.name_part = "SERDEV";
  fault.skip = 1;
  fault.status = Status::Refused(dos::syserr::kAccessDenied);
  fault.extended_error = dos::exterr::kSharingViolation;
  fake_.AddFault(fault);
  OpenInput(run_, "SERDEV");
  ASSERT_FALSE(AtEnd(run_));
  EXPECT_EQ(FailureOf(run_, [this] { ReadLine(run_); }), hexscrib::err::kDeviceIoError);
  EXPECT_NE(run_.runtime().channels.Find(kInFileChannel), nullptr);
}

TEST_F(SourceLineReader, ReadingAtTheEndOfInputFailsWith62) {
  for (const std::string& input : {std::string(), std::string("A\r\n"), Bytes({0x41, 0x1A, 0x42})}) {
    SCOPED_TRACE(testing::PrintToString(input));
    WorkRun run;
    run.fake().AddFile(kInFile, input);
    OpenInput(run);
    while (!AtEnd(run)) ReadLine(run);
    EXPECT_EQ(FailureOf(run, [&run] { ReadLine(run); }), hexscrib::err::kInputPastEnd);
  }
}

// ---- line length ----

class LineLength : public SourceLineReader, public ::testing::WithParamInterface<size_t> {};

// Lengths around the 255-byte pieces the line is gathered in, around the
// 512-byte blocks, and the longest line there is.
TEST_P(LineLength, ComesBackWhole) {
  const std::string line = Letters(GetParam());
  EXPECT_EQ(LinesOfFile(line + "\r\nZ\r\n"), (std::vector<std::string>{line, "Z"}));
}

INSTANTIATE_TEST_SUITE_P(SourceLines, LineLength,
                         ::testing::Values(254, 255, 256, 509, 510, 511, 512, 513, 32766));

TEST_F(SourceLineReader, DroppedNulsDoNotCountTowardsTheLineLength) {
  const std::string line = Letters(32766);
  std::string input;
  for (size_t i = 0; i < line.size(); ++i) {
    input.push_back(line[i]);
    if (i % 10 == 0) input.push_back('\0');
  }
  EXPECT_EQ(LinesOfFile(input + "\r\n"), (std::vector<std::string>{line}));
}

struct OverlongCase {
  const char* label;
  std::string input;
};

void PrintTo(const OverlongCase& c, std::ostream* os) { *os << c.label; }

class OverlongLine : public SourceLineReader, public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongLine, FailsWith5AndGivesItsRoomBack) {
  fake_.AddFile(kInFile, "short\r\n" + GetParam().input);
  OpenInput(run_);
  ASSERT_FALSE(AtEnd(run_));
  const hexscrib::Text previous = ReadLine(run_);
  ASSERT_FALSE(AtEnd(run_));
  const size_t used_before = run_.texts().used();
  EXPECT_EQ(FailureOf(run_, [this] { ReadLine(run_); }), hexscrib::err::kIllegalFunctionCall);
  EXPECT_EQ(run_.texts().used(), used_before);
  EXPECT_EQ(previous.view(), "short");
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, OverlongLine,
    ::testing::Values(OverlongCase{"Exactly32767", Letters(32767) + "\r\nZ\r\n"},
                      OverlongCase{"Exactly32767AtTheEndOfTheFile", Letters(32767)},
                      OverlongCase{"Exactly32767EndedByTheEndMark", Letters(32767) + "\x1A"},
                      OverlongCase{"Of40000", Letters(40000) + "\r\n"}),
    [](const ::testing::TestParamInfo<OverlongCase>& info) { return std::string(info.param.label); });

// ---- text storage ----

constexpr size_t kSmallStorage = 30000;

// The test's program gets a storage of the small size.
class TextStorageForLines : public SourceLineReader {
 protected:
  void SetUp() override { run_.texts().SetCapacity(kSmallStorage); }
};

struct StorageCase {
  const char* label;
  size_t previous_length;
  size_t new_length;
  ErrorCode code;  // 0: the new line is read
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.label; }

class LineInSmallStorage : public TextStorageForLines,
                           public ::testing::WithParamInterface<StorageCase> {};

// The previous line stays held while the next is gathered, and the next is
// held twice while it is finished, so about previous + 2 x new must fit.
TEST_P(LineInSmallStorage, NeedsRoomForThePreviousLineAndTheNewOneTwice) {
  const StorageCase& c = GetParam();
  const std::string previous_line(c.previous_length, 'P');
  const std::string new_line = Letters(c.new_length);
  fake_.AddFile(kInFile, previous_line + "\r\n" + new_line + "\r\n");
  OpenInput(run_);
  // The driver's own pattern: the finished line replaces the current one.
  hexscrib::Text current(run_.texts());
  ASSERT_FALSE(AtEnd(run_));
  current = ReadLine(run_);
  ASSERT_EQ(run_.texts().used(), c.previous_length);
  ASSERT_FALSE(AtEnd(run_));
  EXPECT_EQ(FailureOf(run_, [&] { current = ReadLine(run_); }), c.code);
  if (c.code == 0) {
    EXPECT_EQ(current.view(), new_line);
    EXPECT_EQ(run_.texts().used(), c.new_length);
  } else {
    EXPECT_EQ(current.view(), previous_line);
    EXPECT_EQ(run_.texts().used(), c.previous_length);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, LineInSmallStorage,
    ::testing::Values(StorageCase{"FitsAfterAnEmptyLine", 0, 14000, 0},
                      // Held once it would fit; held twice it does not.
                      StorageCase{"TooLongToHoldTwice", 0, 16000, hexscrib::err::kOutOfStringSpace},
                      StorageCase{"FitsBesideAShortPreviousLine", 5000, 12000, 0},
                      StorageCase{"PreviousLineTakesTheRoom", 7000, 12000, hexscrib::err::kOutOfStringSpace},
                      // The storage runs out before the length limit is reached.
                      StorageCase{"StorageEndsBeforeTheLengthLimit", 0, 40000,
                                  hexscrib::err::kOutOfStringSpace}),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return std::string(info.param.label); });

TEST_F(TextStorageForLines, WholeRunWithALineTooLongForTheStorageShowsTheUsageScreen) {
  fake_.AddFile(kInFile, "A\r\n" + Letters(16000) + "\r\n");
  EXPECT_EQ(RunWhole(run_, {"in.txt", "out.dbg"}), 1);
  const std::string& console = fake_.standard_output();
  EXPECT_NE(console.find("Usage: HEXSCRIB InFile.ASC OutFile.DBG"), std::string::npos);
  EXPECT_EQ(console.find("converted to"), std::string::npos);
}

TEST_F(TextStorageForLines, WholeRunWithALineThatFitsConverts) {
  fake_.AddFile(kInFile, "A\r\n" + Letters(14000) + "\r\n");
  EXPECT_EQ(RunWhole(run_, {"in.txt", "out.dbg"}), 0);
  EXPECT_NE(fake_.standard_output().find("IN.TXT converted to OUT.DBG"), std::string::npos);
}

// ---- where a small storage runs out, over whole runs ----

struct RunOutCase {
  const char* label;
  size_t capacity;
  std::vector<size_t> line_lengths;
  size_t failing_line;  // 1-based; 0: the run completes
  ErrorCode code;
};

void PrintTo(const RunOutCase& c, std::ostream* os) { *os << c.label; }

class StorageRunsOut : public ::testing::TestWithParam<RunOutCase> {};

std::string LinesOf(const std::vector<size_t>& lengths, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += Letters(lengths[i]) + "\r\n";
  return text;
}

// The script of `text` under the usual storage.
std::string ScriptOf(const std::string& text) {
  WorkRun run;
  run.fake().AddFile(kInFile, text);
  EXPECT_EQ(RunWhole(run, {"in.txt", "out.dbg"}), 0);
  return run.fake().FileBytes("C:\\WORK\\OUT.DBG");
}

// The first `count` lines of `text`.
std::string FirstLines(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// A line of n bytes needs room for 2n + 1 bytes besides the previous line and
// the run's other texts (here 31 bytes: the command text, the two names,
// ProbeAnswer and FileRole). The run fails at the line that does not fit,
// with 14, or with 5 for a line of 32,767 bytes or more, whichever its
// growth meets first; OutFile keeps the rows the lines before it completed.
TEST_P(StorageRunsOut, AtTheLineThatDoesNotFit) {
  const RunOutCase& c = GetParam();
  const std::string text = LinesOf(c.line_lengths, c.line_lengths.size());
  WorkRun run;
  run.fake().AddFile(kInFile, text);
  run.texts().SetCapacity(c.capacity);
  ErrorCode reported = 0;
  run.fake().SetCallObserver([&](const dos::FakeEvent& event) {
    if (event.call == FakeCall::kWrite && event.name == "STDOUT" && reported == 0) {
      reported = hexscrib::PendingErrorCode(run.runtime());
    }
  });
  const int status = RunWhole(run, {"in.txt", "out.dbg"});
  const std::string out_file = run.fake().FileBytes("C:\\WORK\\OUT.DBG");
  if (c.failing_line == 0) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out_file, ScriptOf(text));
    return;
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(reported, c.code);
  EXPECT_TRUE(run.fake().standard_output().ends_with(testing_support::UsageScreenBytes()));
  // The rows the lines before the failing one completed, and no more.
  size_t bytes_before = 0;
  for (size_t i = 0; i + 1 < c.failing_line; ++i) bytes_before += c.line_lengths[i] + 2;
  const std::string before = ScriptOf(LinesOf(c.line_lengths, c.failing_line - 1));
  EXPECT_EQ(out_file, FirstLines(before, bytes_before / 16));
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, StorageRunsOut,
    ::testing::Values(
        // 500 + 2 x 800 + 1 + 31 > 2,000, while 100 + 2 x 500 + 1 + 31 fits.
        RunOutCase{"ThirdLineOfFourIn2000", 2000, {100, 500, 800, 300}, 3, hexscrib::err::kOutOfStringSpace},
        RunOutCase{"AllFitIn2200", 2200, {100, 500, 800, 300}, 0, 0},
        // 20,000 + 40,001 + 31 is 32 bytes too many; one byte less fits.
        RunOutCase{"SecondOfTwoEqualLines", 60000, {20000, 20000}, 2, hexscrib::err::kOutOfStringSpace},
        RunOutCase{"TwoEqualLinesFit", 60032, {20000, 20000}, 0, 0},
        // The room runs out before the line reaches the longest text.
        RunOutCase{"RoomBeforeLength", 60000, {20000, 40000}, 2, hexscrib::err::kOutOfStringSpace},
        RunOutCase{"LengthBeforeRoom", 200000, {100, 40000}, 2, hexscrib::err::kIllegalFunctionCall},
        RunOutCase{"ExactlyTheLongestPlusOne", 200000, {10, 20, 32767, 5}, 3,
                   hexscrib::err::kIllegalFunctionCall},
        // The usual storage holds three lines of the longest length in a row.
        RunOutCase{"UsualStorageHoldsTheLongest", hexscrib::kTextStorageBytes, {32766, 32766, 32766}, 0, 0}),
    [](const ::testing::TestParamInfo<RunOutCase>& info) { return std::string(info.param.label); });

// ---- the accounting over whole runs ----

struct RunCase {
  const char* label;
  std::string input;
  std::optional<FakeFault> fault;
  int exit_status;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class StorageAccounting : public SourceLineReader, public ::testing::WithParamInterface<RunCase> {};

// Every text taken during a run, finished or abandoned by a failure, is given
// back: after the run the storage holds exactly the program's own texts.
TEST_P(StorageAccounting, BalancesOverAWholeRun) {
  const RunCase& c = GetParam();
  fake_.AddFile(kInFile, c.input);
  if (c.fault) fake_.AddFault(*c.fault);
  EXPECT_EQ(RunWhole(run_, {"in.txt", "out.dbg"}), c.exit_status);
  const hexscrib::Program& program = run_.program();
  const hexscrib::RunState& run = program.run;
  const size_t held = run.command_text.size() + run.in_file.size() + run.out_file.size() +
                      run.probe_answer.size() + run.file_role.size() + run.line.size();
  EXPECT_EQ(program.texts.used(), held);
}

FakeFault RefusedSecondRead() {
  FakeFault fault;
  fault.call = FakeCall::kRead;
  fault.name_part = "IN.TXT";
  fault.skip = 1;
  fault.status = Status::Refused(dos::syserr::kAccessDenied);
  fault.extended_error = dos::exterr::kAccessDenied;
  return fault;
}

INSTANTIATE_TEST_SUITE_P(
    SourceLines, StorageAccounting,
    ::testing::Values(
        RunCase{"Completed", "one\r\n" + Letters(700) + "\r\n\r\n" + Letters(300) + "\x1A", {}, 0},
        RunCase{"LineTooLong", "one\r\ntwo\r\n" + Letters(40000) + "\r\n", {}, 1},
        RunCase{"ReadRefusedInsideALine", Letters(2000) + "\r\n", RefusedSecondRead(), 1}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

}  // namespace
