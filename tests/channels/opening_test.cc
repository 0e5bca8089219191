// Opening channels through the in-memory DOS: the full names made from disk
// names, the order of the checks, the system's answers turned into ErrorCodes,
// the set-up of the channel record and the program's named devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/file_names.h"
#include "channels/opening.h"
#include "dos/testing/fake_dos.h"
#include "support/test_program.h"

namespace {

using testing_support::DeliveredFailureCode;

using hexscrib::Direction;
using hexscrib::ErrorCode;
using hexscrib::NamedDevice;

constexpr Direction kRead = Direction::kReading;
constexpr Direction kWrite = Direction::kWriting;

// Builds a fault for the fake system: the first matching call after "skip" others is refused with
// "code". The extended error is held apart from the code because the same code can lead to
// different results: 5 with 0x20 gives 70 on an open, 5 with 0x05 gives 75. The fault serves one
// call unless the caller also sets "repeat".
dos::FakeFault Refusal(dos::FakeCall call, const std::string& name_part, uint16_t code,
                       uint16_t extended, int skip = 0) {
  dos::FakeFault fault;
  fault.call = call;
  fault.name_part = name_part;
  fault.skip = skip;
  fault.status = dos::Status::Refused(code);
  fault.extended_error = extended;
  return fault;
}

// Like Refusal, but the call ends in a critical error. The character_device flag matters to the
// result: code 0x02 becomes 24 for a character device and 71 for a disk.
dos::FakeFault Critical(dos::FakeCall call, const std::string& name_part, uint16_t code,
                        bool character_device, uint16_t extended, int skip = 0) {
  dos::FakeFault fault;
  fault.call = call;
  fault.name_part = name_part;
  fault.skip = skip;
  fault.status = dos::Status::Critical(code, character_device);
  fault.extended_error = extended;
  return fault;
}

// C: is the current drive, \WORK\SUB its current directory.
class OpeningTest : public ::testing::Test {
 protected:
  // Relative names in the tests resolve against this directory. Its prefix "C:\WORK\SUB\" is
  // twelve characters long, a figure the length test counts on, so changing the directory means
  // redoing that arithmetic.
  OpeningTest() {
    fake_.SetCurrentDirectory("WORK\\SUB");
    fake_.AddDirectory("C:\\WORK\\SUB");
    fake_.SetScreen(true, 80, 0);
    run_.StartUpWithErrorReport();
  }

  hexscrib::Runtime& runtime() { return run_.runtime(); }
  // Gives null while the number is not open, which is how the tests check that a failed open left
  // no record behind.
  hexscrib::ChannelRecord* Channel(int number) { return runtime().channels.Find(number); }
  // Takes the channel off the list again, so that the next case of a table
  // finds the number free.
  void DropChannel(int number) { runtime().channels.Drop(number); }

  // Returns 0 when the open succeeds and the delivered ErrorCode when it fails. A failure leaves
  // the runtime usable, so one test can go through many failing opens in a row.
  ErrorCode OpenCode(const std::string& name, int number, Direction direction) {
    return DeliveredFailureCode(runtime(), [&] { hexscrib::OpenChannel(runtime(), name, number, direction); });
  }
  // Drops the normalised name and keeps only the code, so it suits names that must be refused.
  ErrorCode NormaliseCode(const std::string& name) {
    return DeliveredFailureCode(runtime(), [&] { hexscrib::NormaliseFileName(runtime(), name); });
  }

  // Must stay declared before fake_, which is a reference obtained from it: members are
  // initialised in the order of their declaration.
  testing_support::FakeRun run_;
  dos::FakeDos& fake_ = run_.fake();
};

// ---- full names ----

struct NameCase {
  std::string name;
  std::string full_name;
  bool wildcard;
};

// The name is filled in inside the lambda, so it means something only after the code has proved to
// be 0. ASSERT_EQ leaves just this helper: the first refused name skips the rest of the table, and
// the calling test goes on.
void ExpectNormalised(hexscrib::Runtime& runtime, const std::vector<NameCase>& cases) {
  for (const NameCase& test : cases) {
    SCOPED_TRACE(test.name);
    hexscrib::NormalisedName normalised;
    ASSERT_EQ(DeliveredFailureCode(runtime, [&] { normalised = hexscrib::NormaliseFileName(runtime, test.name); }), 0);
    EXPECT_EQ(normalised.full_name, test.full_name);
    EXPECT_EQ(normalised.wildcard_in_last_part, test.wildcard);
  }
}

TEST_F(OpeningTest, NormaliseFileNameBuildsTheFullName) {
  // Each drive has a current directory of its own. D: is at its root, so "d:foo" becomes D:\FOO,
  // while E: is in TOOLS, so "e:x.y" becomes E:\TOOLS\X.Y.
  fake_.AddDrive('D', "");
  fake_.AddDrive('E', "TOOLS");
  // A ninth character without a dot starts the extension: "abcdefghijk" fills the eight places
  // with ABCDEFGH, gets a "." inserted and goes on with IJK. Whatever follows the third extension
  // character is dropped, so "abcdefghijklmnop" ends up as the same name.
  const std::vector<NameCase> cases = {
      {"a.txt", "C:\\WORK\\SUB\\A.TXT", false},
      {"..\\foo", "C:\\WORK\\FOO", false},
      {"d:foo", "D:\\FOO", false},
      {"d:", "D:\\", false},
      {"e:x.y", "E:\\TOOLS\\X.Y", false},
      {"/dir/f.t", "C:/DIR/F.T", false},
      {"abcdefghijk", "C:\\WORK\\SUB\\ABCDEFGH.IJK", false},
      {"abc.defgh", "C:\\WORK\\SUB\\ABC.DEF", false},
      {"abcdefgh.ijk", "C:\\WORK\\SUB\\ABCDEFGH.IJK", false},
      {"abcdefghijklmnop", "C:\\WORK\\SUB\\ABCDEFGH.IJK", false},
      // The eight-and-three rules apply to directory parts as well.
      {"abc.defg\\x", "C:\\WORK\\SUB\\ABC.DEF\\X", false},
      {"longdirectory\\x", "C:\\WORK\\SUB\\LONGDIRE.CTO\\X", false},
      // Only a to z change; blanks and bytes from 80h up stay as typed.
      {"a b\x82\xE9", "C:\\WORK\\SUB\\A B\x82\xE9", false},
      {"x/y\\z", "C:\\WORK\\SUB\\X/Y\\Z", false},
      // A drive letter is taken as it is, without a test.
      {"c:\\temp\\a", "C:\\TEMP\\A", false},
      {"1:\\foo", "1:\\FOO", false},
      // A name from the root never asks for a directory, even on a missing drive.
      {"b:\\x.txt", "B:\\X.TXT", false},
      {"\\", "C:\\", false},
  };
  ExpectNormalised(runtime(), cases);
}

TEST_F(OpeningTest, NormaliseFileNameRemovesDotParts) {
  // A ".." takes away the part before it but leaves the separator in front of that part. "..\..\a"
  // starts from C:\WORK\SUB\, loses SUB, then WORK, and gives C:\A. This works on the text alone:
  // the directory X in these names does not exist on the fake disk.
  const std::vector<NameCase> cases = {
      {".\\a.txt", "C:\\WORK\\SUB\\A.TXT", false},
      {"x\\.\\y", "C:\\WORK\\SUB\\X\\Y", false},
      {"x\\..\\y", "C:\\WORK\\SUB\\Y", false},
      {"..\\..\\a", "C:\\A", false},
      {"\\a\\b\\..\\c", "C:\\A\\C", false},
      {"x/../y", "C:\\WORK\\SUB\\Y", false},
      // A last part "." or ".." counts as if a separator followed it.
      {".", "C:\\WORK\\SUB\\", false},
      {"..", "C:\\WORK\\", false},
      {"x\\.", "C:\\WORK\\SUB\\X\\", false},
      {"x\\..", "C:\\WORK\\SUB\\", false},
      {"..\\..", "C:\\", false},
      // A name that ends in a separator keeps it.
      {"x\\", "C:\\WORK\\SUB\\X\\", false},
      {"c:\\dir/", "C:\\DIR/", false},
  };
  ExpectNormalised(runtime(), cases);
}

TEST_F(OpeningTest, NormaliseFileNameMarksWildcardsOnlyInTheLastPart) {
  // A wildcard is no error at this stage. NormaliseFileName only reports it, and OpenChannel turns
  // the mark into code 64.
  const std::vector<NameCase> cases = {
      {"*.txt", "C:\\WORK\\SUB\\*.TXT", true},
      {"a?.b", "C:\\WORK\\SUB\\A?.B", true},
      {"abc.t?t", "C:\\WORK\\SUB\\ABC.T?T", true},
      {"dir\\*", "C:\\WORK\\SUB\\DIR\\*", true},
      // In a directory part the wildcard goes to the system unchanged.
      {"dir*\\a.txt", "C:\\WORK\\SUB\\DIR*\\A.TXT", false},
      {"d?r\\x\\a.txt", "C:\\WORK\\SUB\\D?R\\X\\A.TXT", false},
  };
  ExpectNormalised(runtime(), cases);
}

struct BadNameCase {
  std::string name;
  ErrorCode code;
};

TEST_F(OpeningTest, NormaliseFileNameRefusesNamesThatBreakTheRules) {
  // A typed dot after nine characters is a second dot: in "abcdefghi.j" the "i" has already caused
  // one to be inserted. From C:\WORK\SUB two ".." reach the root, and a third has nothing left to
  // remove. The literal "a\x01" is split from "b" because b would be read as another hex digit,
  // and the name with a zero byte needs its length given, or the string would end at that byte.
  std::vector<BadNameCase> cases = {
      {"a.b.c", 64},
      {".a", 64},
      {"..a", 64},
      {"...", 64},
      {"a..b", 64},
      {"abcdefghi.j", 64},
      {"verylongname.txt", 64},
      {"x\\.a\\y", 64},
      {"..\\..\\..", 64},
      {"..\\..\\..\\a.txt", 64},
      {"\\..", 64},
      {"c:\\a\\..\\..\\b", 64},
      {"a\x01" "b", 64},
      {"a\tb", 64},
      {"a\x1F", 64},
      {std::string("a\0b", 3), 64},
      // A relative name on a drive that does not exist.
      {"b:x.txt", 68},
      {"b:", 68},
  };
  // Each character lands in third place, as in "ab:c". This matters for the colon, which is
  // accepted as the second character, after a drive letter.
  for (const char bad : std::string("\"+,:;<=>[]|")) cases.push_back({std::string("ab") + bad + "c", 64});
  for (const BadNameCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(NormaliseCode(test.name), test.code);
  }
}

TEST_F(OpeningTest, NormaliseFileNameHoldsAtMost129Characters) {
  // "C:\WORK\SUB\" and twelve directories make 120 characters.
  std::string twelve_directories;
  for (int i = 0; i < 12; ++i) twelve_directories += "dddddddd\\";
  // Twelve directories of eight letters and a backslash give 12 * 9 = 108 characters. The limits
  // tested below depend on this sum.
  ASSERT_EQ(twelve_directories.size(), 108u);

  hexscrib::NormalisedName normalised;
  ASSERT_EQ(DeliveredFailureCode(runtime(), [&] { normalised = hexscrib::NormaliseFileName(runtime(), twelve_directories + "abcde.efg"); }), 0);
  // 120 characters of directories and the 9 of "ABCDE.EFG" come to exactly 129, the longest name
  // accepted.
  EXPECT_EQ(normalised.full_name.size(), 129u);
  EXPECT_EQ(normalised.full_name.substr(0, 21), "C:\\WORK\\SUB\\DDDDDDDD\\");
  // Offset 120 is where the last part starts, right behind the twelfth directory.
  EXPECT_EQ(normalised.full_name.substr(120), "ABCDE.EFG");

  // Characters dropped from a long extension are never stored, so they do not count.
  ASSERT_EQ(DeliveredFailureCode(runtime(), [&] { normalised = hexscrib::NormaliseFileName(runtime(), twelve_directories + "abcde.efghij"); }), 0);
  EXPECT_EQ(normalised.full_name.substr(120), "ABCDE.EFG");

  // Ten characters after the 120 would make 130, one too many. The next name has only nine typed
  // characters but becomes ABCDEFGH.I, which is ten as well. The last one would come to just 121
  // characters once its ".." was worked out, and is refused all the same.
  EXPECT_EQ(NormaliseCode(twelve_directories + "abcdef.efg"), 64);
  // The inserted "." is stored like any other character.
  EXPECT_EQ(NormaliseCode(twelve_directories + "abcdefghi"), 64);
  // The limit holds while the name is read, before a ".." shortens it again.
  EXPECT_EQ(NormaliseCode(twelve_directories + "abcdefgh\\..\\a"), 64);
}

// ---- the order of the checks ----

TEST_F(OpeningTest, OpenChannelChecksInItsFixedOrder) {
  fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
  // Channel 1 stays busy for the rest of the test. Names that are wrong in some other way can then
  // be opened on it, and the code shows which check came first.
  ASSERT_EQ(OpenCode("in.txt", 1, kRead), 0);

  // An empty name comes first, before the channel number is looked at.
  EXPECT_EQ(OpenCode("", 1, kRead), 52);
  // Both faults give 52 here, so this line cannot tell the order. The line before it can: a busy
  // channel would have given 55.
  EXPECT_EQ(OpenCode("", 0, kRead), 52);
  // The name is made a full name before the channel number is looked at.
  EXPECT_EQ(OpenCode("*.txt", 0, kRead), 64);
  EXPECT_EQ(OpenCode("a.b.c", 1, kRead), 64);
  EXPECT_EQ(OpenCode("b:x.txt", 256, kRead), 68);
  // Channel numbers outside 1 to 255.
  EXPECT_EQ(OpenCode("in.txt", 0, kRead), 52);
  EXPECT_EQ(OpenCode("in.txt", 256, kRead), 52);
  EXPECT_EQ(OpenCode("in.txt", -1, kRead), 52);
  // On a valid free number PIPE: gives 68, so 52 shows that the number is checked before the
  // device.
  EXPECT_EQ(OpenCode("PIPE:", 0, kRead), 52);
  // A channel in use is refused before the device rules and the disk are asked.
  EXPECT_EQ(OpenCode("in.txt", 1, kRead), 55);
  // Each of these opens would fail on a free channel too, with a code of its own, such as 54 for
  // writing to KYBD:. The 55 shows that none of those later checks was reached.
  EXPECT_EQ(OpenCode("missing.txt", 1, kRead), 55);
  EXPECT_EQ(OpenCode("nodir\\x.txt", 1, kWrite), 55);
  EXPECT_EQ(OpenCode("KYBD:", 1, kWrite), 55);
  EXPECT_EQ(OpenCode("PIPE:", 1, kWrite), 55);
  EXPECT_EQ(OpenCode("LPT1:BINX", 1, kWrite), 55);
  EXPECT_FALSE(fake_.HasFile("C:\\WORK\\SUB\\NODIR\\X.TXT"));
  // Then the device checks and the disk.
  EXPECT_EQ(OpenCode("PIPE:", 2, kRead), 68);
  EXPECT_EQ(OpenCode("missing.txt", 2, kRead), 53);

  // None of the failures touched the channel that was open.
  ASSERT_NE(Channel(1), nullptr);
  EXPECT_EQ(Channel(1)->name, "C:\\WORK\\SUB\\IN.TXT");
  EXPECT_EQ(Channel(2), nullptr);
  // The one handle belongs to channel 1, so the failed opens left none behind.
  EXPECT_EQ(fake_.open_handles(), 1);
  // 255 is the highest valid number. The file is also still open on channel 1: reading it on two
  // channels at once is allowed, unlike opening it for writing.
  EXPECT_EQ(OpenCode("in.txt", 255, kRead), 0);
}

// ---- disk files: the system's answers ----

struct SystemCodeCase {
  uint16_t code;
  uint16_t extended;
  // The major DOS version. The extended error counts only where the version provides it: in the
  // version 2 rows for an open, code 5 gives 75 even when the extended error is 0x20 or 0x21.
  uint8_t version;
  ErrorCode expected;
};

TEST_F(OpeningTest, RefusedOpenForReadingGivesItsErrorCode) {
  // When reading, only 3 and 5 have results of their own. The other codes in the table all end as
  // 53.
  const std::vector<SystemCodeCase> cases = {
      {3, 3, 5, 76},        {5, 0x05, 5, 75},    {5, 0x20, 5, 70}, {5, 0x21, 5, 70},
      {5, 0x20, 2, 75},     {5, 0x21, 2, 75},    {2, 2, 5, 53},    {4, 4, 5, 53},
      {15, 15, 5, 53},      {31, 0x1F, 5, 53},
  };
  for (const SystemCodeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code " << test.code << " extended " << test.extended
                                    << " version " << int{test.version});
    fake_.SetVersion(test.version);
    // The file exists in every round, so the fault alone makes the open fail.
    fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
    fake_.AddFault(Refusal(dos::FakeCall::kOpen, "IN.TXT", test.code, test.extended));
    EXPECT_EQ(OpenCode("in.txt", 1, kRead), test.expected);
    EXPECT_EQ(Channel(1), nullptr);
  }
}

TEST_F(OpeningTest, RefusedOpenForWritingGivesItsErrorCodeWithoutCreating) {
  // Code 2 is absent because it is the one answer that leads on to creating the file. Codes such
  // as 4 and 15 give 67 here, not the 53 they give when reading.
  const std::vector<SystemCodeCase> cases = {
      {3, 3, 5, 76},     {5, 0x05, 5, 75}, {5, 0x20, 5, 70}, {5, 0x21, 5, 70},
      {5, 0x20, 2, 75},  {4, 4, 5, 67},    {15, 15, 5, 67},  {1, 1, 5, 67},
  };
  for (const SystemCodeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code " << test.code << " extended " << test.extended
                                    << " version " << int{test.version});
    fake_.SetVersion(test.version);
    fake_.AddFault(Refusal(dos::FakeCall::kOpen, "OUT.DBG", test.code, test.extended));
    EXPECT_EQ(OpenCode("out.dbg", 2, kWrite), test.expected);
    EXPECT_EQ(Channel(2), nullptr);
    EXPECT_FALSE(fake_.HasFile("C:\\WORK\\SUB\\OUT.DBG"));
  }
}

TEST_F(OpeningTest, MissingFileForWritingIsCreatedAndOpenedAgain) {
  // Three steps lie behind this one call: an open that finds no file, a creation whose handle is
  // closed at once, and a second open whose handle the channel keeps.
  ASSERT_EQ(OpenCode("out.dbg", 2, kWrite), 0);
  EXPECT_TRUE(fake_.HasFile("C:\\WORK\\SUB\\OUT.DBG"));
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SUB\\OUT.DBG"), "");
  // The handle of the creation is closed; only the second open's stays.
  EXPECT_EQ(fake_.open_handles(), 1);
  const hexscrib::ChannelRecord* record = Channel(2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->direction, kWrite);
  EXPECT_EQ(record->name, "C:\\WORK\\SUB\\OUT.DBG");
  EXPECT_TRUE(record->has_handle);
  EXPECT_EQ(record->device, NamedDevice::kNone);
  EXPECT_EQ(record->width, 255);
  EXPECT_FALSE(record->character_device);
  EXPECT_FALSE(record->raw);
  // Set even though the file has just been created empty. For a device opened for writing it stays
  // false.
  EXPECT_TRUE(record->truncate_pending);
  EXPECT_EQ(record->buffer_size, 512);
  EXPECT_EQ(record->buffer.size(), 512u);
  EXPECT_EQ(record->position, 0);
}

TEST_F(OpeningTest, RefusedCreationGivesItsErrorCode) {
  // A creation treats code 5 differently from an open: extended error 0x20 gives 75 instead of 70,
  // and version 2 gives 67 instead of 75. Code 3 gives 67 where the first open gives 76.
  const std::vector<SystemCodeCase> cases = {
      {5, 0x52, 5, 67}, {5, 0x05, 5, 75}, {5, 0x20, 5, 75}, {5, 0x05, 2, 67},
      {2, 2, 5, 53},    {3, 3, 5, 67},    {4, 4, 5, 67},    {15, 15, 5, 67},
  };
  for (const SystemCodeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code " << test.code << " extended " << test.extended
                                    << " version " << int{test.version});
    fake_.SetVersion(test.version);
    // Only the creation is made to fail. The open before it finds no file by itself, and since no
    // round leaves a file behind, the same name serves for the whole table.
    fake_.AddFault(Refusal(dos::FakeCall::kCreate, "OUT.DBG", test.code, test.extended));
    EXPECT_EQ(OpenCode("out.dbg", 2, kWrite), test.expected);
    EXPECT_EQ(Channel(2), nullptr);
    EXPECT_FALSE(fake_.HasFile("C:\\WORK\\SUB\\OUT.DBG"));
    EXPECT_EQ(fake_.open_handles(), 0);
  }
}

TEST_F(OpeningTest, RefusedSecondOpenGivesItsErrorCodeAndLeavesTheEmptyFile) {
  // The second open has its own mapping. Code 5 is split by the extended error as in the first
  // open, but code 3 gives 67 instead of 76.
  const std::vector<SystemCodeCase> cases = {
      {2, 2, 5, 53},    {5, 0x20, 5, 70}, {5, 0x21, 5, 70}, {5, 0x05, 5, 75},
      {5, 0x20, 2, 75}, {3, 3, 5, 67},    {4, 4, 5, 67},    {15, 15, 5, 67},
  };
  int number = 10;
  for (const SystemCodeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code " << test.code << " extended " << test.extended
                                    << " version " << int{test.version});
    fake_.SetVersion(test.version);
    // Each round needs a new name because the empty file of the last one stays on the disk; its
    // first open would succeed and the creation would never be reached. The name is in capitals
    // because it also has to match the full name in the fault and in the file checks.
    const std::string name = "OUT" + std::to_string(number) + ".DBG";
    // The first open finds no file; the one after the creation is refused.
    fake_.AddFault(Refusal(dos::FakeCall::kOpen, name, test.code, test.extended, 1));
    EXPECT_EQ(OpenCode(name, 2, kWrite), test.expected);
    EXPECT_EQ(Channel(2), nullptr);
    EXPECT_TRUE(fake_.HasFile("C:\\WORK\\SUB\\" + name));
    EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SUB\\" + name), "");
    EXPECT_EQ(fake_.open_handles(), 0);
    ++number;
  }
}

TEST_F(OpeningTest, FileAlreadyOpenUnderTheSameFullNameIsRefusedForWriting) {
  fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
  ASSERT_EQ(OpenCode("C:\\WORK\\SUB\\IN.TXT", 1, kRead), 0);
  ASSERT_EQ(OpenCode("out.dbg", 2, kWrite), 0);

  EXPECT_EQ(OpenCode("in.txt", 3, kWrite), 55);
  // Normalising removes ".\" and "x\..", which leaves C:\WORK\SUB\IN.TXT, the name already held by
  // channel 1. The comparison is made on full names, not on what was typed.
  EXPECT_EQ(OpenCode(".\\x\\..\\IN.TXT", 3, kWrite), 55);
  // The open channel's direction makes no difference: channel 2 is writing, channel 1 is reading,
  // and both block a new open for writing.
  EXPECT_EQ(OpenCode("out.dbg", 3, kWrite), 55);
  // Byte for byte: the same file spelled with slashes is a different full
  // name, so the system is asked and the existing file is refused.
  EXPECT_EQ(OpenCode("C:/WORK/SUB/IN.TXT", 3, kWrite), 70);
  EXPECT_EQ(Channel(3), nullptr);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SUB\\IN.TXT"), "data");
}

TEST_F(OpeningTest, ExistingDiskFileIsNeverOpenedForWriting) {
  fake_.AddFile("C:\\WORK\\SUB\\OLD.DBG", "old script\r\n");
  // No channel holds this file, so the refusal is 70 and not the 55 for a file that is already
  // open. It concerns disk files only; an existing character device can be opened for writing.
  EXPECT_EQ(OpenCode("old.dbg", 2, kWrite), 70);
  EXPECT_EQ(Channel(2), nullptr);
  EXPECT_EQ(fake_.open_handles(), 0);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SUB\\OLD.DBG"), "old script\r\n");
}

TEST_F(OpeningTest, DiskFileOpenedForReadingIsSetUpWithoutBeingRead) {
  fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
  ASSERT_EQ(OpenCode("in.txt", 1, kRead), 0);
  const hexscrib::ChannelRecord* record = Channel(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->direction, kRead);
  EXPECT_EQ(record->name, "C:\\WORK\\SUB\\IN.TXT");
  EXPECT_EQ(record->device, NamedDevice::kNone);
  EXPECT_EQ(record->width, 255);
  // Nothing has been read yet, so the record starts out expecting input, with its buffer empty.
  EXPECT_TRUE(record->more_input);
  EXPECT_FALSE(record->character_device);
  EXPECT_FALSE(record->raw);
  EXPECT_FALSE(record->truncate_pending);
  EXPECT_EQ(record->buffer_size, 512);
  EXPECT_EQ(record->fill, 0);
  EXPECT_EQ(record->position, 0);
  EXPECT_TRUE(fake_.ReadRequests("C:\\WORK\\SUB\\IN.TXT").empty());
}

// ---- critical errors while opening ----

struct CriticalCase {
  uint16_t code;
  bool character_device;
  uint16_t extended;
  ErrorCode expected;
};

TEST_F(OpeningTest, CriticalErrorDuringAnOpenGivesItsErrorCode) {
  // The extended error is looked at before the critical code: 0x02 on a disk gives 71, but with
  // 0x20 it gives 70. After that the kind of device decides for some codes only: 0x07 is 57 on a
  // character device and 72 on a disk, while 0x01 and 0x0A give the same result for both.
  const std::vector<CriticalCase> cases = {
      {0x02, false, 0x20, 70}, {0x0C, true, 0x21, 70},  // sharing and lock come first
      {0x00, false, 0, 70},    {0x01, false, 0, 68},   {0x01, true, 0, 68},
      {0x09, true, 0, 27},     {0x0A, false, 0, 25},   {0x0A, true, 0, 25},
      {0x02, true, 0, 24},     {0x0C, true, 0, 57},    {0x07, true, 0, 57},
      {0x02, false, 0, 71},    {0x07, false, 0, 72},   {0x0C, false, 0, 57},
      {0x0B, false, 0, 57},
  };
  fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
  for (const CriticalCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "critical " << test.code << " character "
                                    << test.character_device << " extended " << test.extended);
    fake_.AddFault(Critical(dos::FakeCall::kOpen, "IN.TXT", test.code, test.character_device, test.extended));
    EXPECT_EQ(OpenCode("in.txt", 1, kRead), test.expected);
    EXPECT_EQ(Channel(1), nullptr);
  }
}

TEST_F(OpeningTest, WriteProtectedDiskResetsTheDiskBuffers) {
  fake_.AddFile("C:\\WORK\\SUB\\IN.TXT", "data");
  fake_.AddFault(Critical(dos::FakeCall::kOpen, "IN.TXT", 0x00, false, 0x13));
  EXPECT_EQ(OpenCode("in.txt", 1, kRead), 70);
  // The code 70 is shared with other failures, so only this count shows that the reset took place,
  // and that it was done once.
  EXPECT_EQ(fake_.disk_resets(), 1);
}

struct CriticalCallCase {
  dos::FakeCall call;
  // Number of matching calls let through first. With 1, the fault on kOpen passes over the first
  // open and strikes the one after the creation.
  int skip;
  uint16_t code;
  ErrorCode expected;
};

TEST_F(OpeningTest, CriticalErrorAtEveryStepOfAnOpenForWriting) {
  // The rows follow the order of the steps, and each lets the steps before it succeed. In the
  // third row the close itself fails, and still no handle may be left open.
  const std::vector<CriticalCallCase> cases = {
      {dos::FakeCall::kOpen, 0, 0x02, 71},    // the first open
      {dos::FakeCall::kCreate, 0, 0x00, 70},  // the creation
      {dos::FakeCall::kClose, 0, 0x0A, 25},   // closing the created file's handle
      {dos::FakeCall::kOpen, 1, 0x07, 72},    // the second open
  };
  int number = 10;
  for (const CriticalCallCase& test : cases) {
    // The later rows leave a created file behind, so a name used twice could be refused with 70 as
    // an existing file before the step under test.
    const std::string name = "OUT" + std::to_string(number++) + ".DBG";
    SCOPED_TRACE(name);
    fake_.AddFault(Critical(test.call, name, test.code, false, 0, test.skip));
    EXPECT_EQ(OpenCode(name, 2, kWrite), test.expected);
    EXPECT_EQ(Channel(2), nullptr);
    // Every handle that the system gave out is closed again.
    EXPECT_EQ(fake_.open_handles(), 0);
  }
}

// ---- character devices reached by the system's file functions ----

TEST_F(OpeningTest, CharacterDeviceIsSwitchedToRawTransferOneByteAtATime) {
  dos::FakeDevice terminal;
  terminal.info = dos::devinfo::kCharacterDevice | dos::devinfo::kConsoleInput | dos::devinfo::kConsoleOutput;
  // Devices are registered under their full names because "term" goes through the same normalising
  // as a disk name and reaches the system as C:\WORK\SUB\TERM.
  fake_.AddDevice("C:\\WORK\\SUB\\TERM", terminal);
  dos::FakeDevice plain;
  plain.info = dos::devinfo::kCharacterDevice;
  fake_.AddDevice("C:\\WORK\\SUB\\PLAIN", plain);

  ASSERT_EQ(OpenCode("term", 1, kRead), 0);
  const hexscrib::ChannelRecord* terminal_record = Channel(1);
  ASSERT_NE(terminal_record, nullptr);
  EXPECT_TRUE(terminal_record->character_device);
  EXPECT_TRUE(terminal_record->console_input);
  EXPECT_TRUE(terminal_record->console_output);
  EXPECT_TRUE(terminal_record->raw);
  // A disk file has a buffer of 512 bytes; a character device gets one byte, so nothing read ahead
  // or waiting to be written collects in it.
  EXPECT_EQ(terminal_record->buffer_size, 1);
  EXPECT_EQ(terminal_record->buffer.size(), 1u);
  EXPECT_EQ(terminal_record->device, NamedDevice::kNone);
  EXPECT_EQ(terminal_record->name, "C:\\WORK\\SUB\\TERM");

  // Opened for writing, a device is never marked for truncation.
  ASSERT_EQ(OpenCode("plain", 2, kWrite), 0);
  const hexscrib::ChannelRecord* plain_record = Channel(2);
  ASSERT_NE(plain_record, nullptr);
  EXPECT_TRUE(plain_record->character_device);
  // The two console flags follow the device's information word, which for this device has only the
  // character device bit.
  EXPECT_FALSE(plain_record->console_input);
  EXPECT_FALSE(plain_record->console_output);
  EXPECT_TRUE(plain_record->raw);
  EXPECT_FALSE(plain_record->truncate_pending);
  EXPECT_EQ(plain_record->buffer_size, 1);
  // Opening sends nothing to the device.
  EXPECT_EQ(fake_.DeviceOutput("C:\\WORK\\SUB\\PLAIN"), "");
}

TEST_F(OpeningTest, CharacterDeviceThatRefusesRawTransferIsNotAdded) {
  dos::FakeDevice stubborn;
  // The open itself succeeds and the switch to raw transfer fails. By then a handle exists, and it
  // has to be closed before code 57 is delivered.
  stubborn.refuse_raw = true;
  fake_.AddDevice("C:\\WORK\\SUB\\DEV", stubborn);
  EXPECT_EQ(OpenCode("dev", 1, kRead), 57);
  EXPECT_EQ(OpenCode("dev", 2, kWrite), 57);
  EXPECT_EQ(Channel(1), nullptr);
  EXPECT_EQ(Channel(2), nullptr);
  EXPECT_EQ(fake_.open_handles(), 0);
}

// ---- the program's named devices ----

struct DeviceCase {
  std::string name;
  Direction direction;
  ErrorCode expected;
  // Compared only for rows that expect success, since a refused open leaves no record.
  NamedDevice device;
};

TEST_F(OpeningTest, NamedDevicesAllowTheirDirectionsInAnyLetterCase) {
  // KYBD: can only be read, SCRN:, CONS: and the printers only written, and the serial ports allow
  // both. PIPE: gives 68 in either direction. LPT1:BINX for reading gives 54, although its option
  // text alone would give 64.
  const std::vector<DeviceCase> cases = {
      {"KYBD:", kRead, 0, NamedDevice::kKybd},     {"kybd:", kRead, 0, NamedDevice::kKybd},
      {"KYBD:", kWrite, 54, NamedDevice::kKybd},   {"SCRN:", kWrite, 0, NamedDevice::kScrn},
      {"Scrn:", kWrite, 0, NamedDevice::kScrn},    {"SCRN:", kRead, 54, NamedDevice::kScrn},
      {"CONS:", kWrite, 0, NamedDevice::kCons},    {"cOnS:", kWrite, 0, NamedDevice::kCons},
      {"CONS:", kRead, 54, NamedDevice::kCons},    {"COM1:", kRead, 0, NamedDevice::kCom1},
      {"COM1:", kWrite, 0, NamedDevice::kCom1},    {"com2:", kRead, 0, NamedDevice::kCom2},
      {"Com2:", kWrite, 0, NamedDevice::kCom2},    {"LPT1:", kWrite, 0, NamedDevice::kLpt1},
      {"lpt2:", kWrite, 0, NamedDevice::kLpt2},    {"LpT3:", kWrite, 0, NamedDevice::kLpt3},
      {"LPT1:", kRead, 54, NamedDevice::kLpt1},    {"lpt3:", kRead, 54, NamedDevice::kLpt3},
      {"PIPE:", kRead, 68, NamedDevice::kPipe},    {"pipe:", kWrite, 68, NamedDevice::kPipe},
      // The option text of these is not looked at.
      {"KYBD:anything", kRead, 0, NamedDevice::kKybd}, {"SCRN:x,y", kWrite, 0, NamedDevice::kScrn},
      {"CONS:?*", kWrite, 0, NamedDevice::kCons},  {"PIPE:9600", kRead, 68, NamedDevice::kPipe},
      // The direction is checked before the option text.
      {"LPT1:BINX", kRead, 54, NamedDevice::kLpt1},
  };
  for (const DeviceCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.name << (test.direction == kRead ? " reading" : " writing"));
    EXPECT_EQ(OpenCode(test.name, 3, test.direction), test.expected);
    const hexscrib::ChannelRecord* record = Channel(3);
    if (test.expected == 0) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->device, test.device);
      EXPECT_EQ(record->direction, test.direction);
      EXPECT_TRUE(record->character_device);
      EXPECT_EQ(record->buffer_size, 1);
    } else {
      EXPECT_EQ(record, nullptr);
    }
    // Without this the next row would get 55 for a channel in use. It also frees the serial port,
    // so COM1: can be opened for reading in one row and for writing in the next. After a refused
    // open there is no channel 3, and dropping it must do no harm.
    DropChannel(3);
  }
}

TEST_F(OpeningTest, NamesThatAreNotNamedDevicesAreDiskNames) {
  // The file has the device's name without the colon, so the first row succeeds only if the name
  // is taken to the disk.
  fake_.AddFile("C:\\WORK\\SUB\\KYBD", "a file called KYBD");
  const std::vector<BadNameCase> cases = {
      {"KYBD", 0},      // no colon: the disk file
      {"LPT4:", 64},    // not one of the nine: the colon is a bad character
      {"CON:", 64},
      {"NUL:", 64},
      {"KYBDX:", 64},
      {"KYB:", 64},
  };
  for (const BadNameCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(OpenCode(test.name, 3, kRead), test.code);
    if (test.code == 0) {
      ASSERT_NE(Channel(3), nullptr);
      EXPECT_EQ(Channel(3)->device, NamedDevice::kNone);
      EXPECT_EQ(Channel(3)->name, "C:\\WORK\\SUB\\KYBD");
    }
    DropChannel(3);
  }
}

struct PrinterCase {
  std::string option;
  ErrorCode expected;
  bool raw;
};

TEST_F(OpeningTest, PrinterOptionTextChoosesTextOrRawTransfer) {
  // Blanks around the text are ignored, and what remains must be empty for text transfer or BIN,
  // in any letter case, for raw. A blank inside, as in "B IN", is not removed and makes the text
  // invalid.
  const std::vector<PrinterCase> cases = {
      {"", 0, false},     {"  ", 0, false},     {"BIN", 0, true},    {"bin", 0, true},
      {" bin ", 0, true}, {"  BiN", 0, true},   {"BINX", 64, false}, {"B IN", 64, false},
      {"BI", 64, false},  {"BIN,", 64, false},  {"TEXT", 64, false},
  };
  for (const PrinterCase& test : cases) {
    SCOPED_TRACE("LPT2:" + test.option);
    EXPECT_EQ(OpenCode("LPT2:" + test.option, 3, kWrite), test.expected);
    const hexscrib::ChannelRecord* record = Channel(3);
    if (test.expected == 0) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->raw, test.raw);
    } else {
      EXPECT_EQ(record, nullptr);
    }
    DropChannel(3);
  }
}

struct SerialCase {
  std::string option;
  uint32_t speed;
  char parity;
  uint8_t data_bits;
  // Stop bits counted in halves, so that 1.5 fits a whole number: "1" is 2, "1.5" is 3 and "2" is
  // 4.
  uint8_t stop_halves;
};

TEST_F(OpeningTest, SerialSettingsReachTheSerialPort) {
  // Fields left off at the end take their values from 9600,N,8,1. " 1200 , e " loses its blanks,
  // sets speed 1200 and parity E, and keeps 8 data bits and one stop bit, stored as 2.
  const std::vector<SerialCase> cases = {
      {"", 9600, 'N', 8, 2},
      {"9600", 9600, 'N', 8, 2},
      {"9600,N", 9600, 'N', 8, 2},
      {"9600,E,7", 9600, 'E', 7, 2},
      {"9600,N,8,1", 9600, 'N', 8, 2},
      {"2400,o,5,1.5", 2400, 'O', 5, 3},
      {"115200,M,8,2", 115200, 'M', 8, 4},
      {"300,s,6", 300, 'S', 6, 2},
      {" 1200 , e ", 1200, 'E', 8, 2},
  };
  int port = 1;
  for (const SerialCase& test : cases) {
    const std::string name = "COM" + std::to_string(port) + ":" + test.option;
    SCOPED_TRACE(name);
    const size_t opens_before = fake_.serial_opens().size();
    ASSERT_EQ(OpenCode(name, 3, kWrite), 0);
    // Exactly one entry was added, so the last one belongs to this open and not to an earlier row.
    ASSERT_EQ(fake_.serial_opens().size(), opens_before + 1);
    const dos::FakeDos::SerialOpen& opened = fake_.serial_opens().back();
    EXPECT_EQ(opened.port, port);
    EXPECT_EQ(opened.settings.speed, test.speed);
    EXPECT_EQ(opened.settings.parity, test.parity);
    EXPECT_EQ(opened.settings.data_bits, test.data_bits);
    EXPECT_EQ(opened.settings.stop_halves, test.stop_halves);
    ASSERT_NE(Channel(3), nullptr);
    EXPECT_TRUE(Channel(3)->raw);
    DropChannel(3);
    // Switches between the two ports: 3 - 1 is 2 and 3 - 2 is 1.
    port = 3 - port;
  }
}

TEST_F(OpeningTest, MalformedSerialSettingsAreABadFileName) {
  // Fields may be left off only at the end and without their comma: "9600" is valid, but "9600,",
  // "9600,,8" and "," each contain an empty field. A fifth field is refused even when it is empty,
  // as in "9600,N,8,1,".
  const std::vector<std::string> options = {
      "9601", "9600,X", "9600,N,9", "9600,N,8,3", "9600,,8", "9600,N,8,1,", "abc",
      ",",    "9600,",  "9600,NN",  "9600,N,4",   "9600,N,8,1,5", "-9600",
  };
  for (const std::string& option : options) {
    SCOPED_TRACE("COM1:" + option);
    EXPECT_EQ(OpenCode("COM1:" + option, 3, kRead), 64);
    EXPECT_EQ(Channel(3), nullptr);
  }
  // The whole text is checked before the port is opened, so a mistake in the last field does not
  // reach the system either.
  EXPECT_TRUE(fake_.serial_opens().empty());
}

TEST_F(OpeningTest, SerialPortIsOpenOnOneChannelAtATime) {
  ASSERT_EQ(OpenCode("COM1:", 1, kRead), 0);
  // The port counts, not the spelling: letter case, settings and direction all differ from channel
  // 1, and the open is still refused. The count of opens below shows that the system was not
  // asked.
  EXPECT_EQ(OpenCode("com1:9600", 3, kWrite), 55);
  EXPECT_EQ(Channel(3), nullptr);
  EXPECT_EQ(fake_.serial_opens().size(), 1u);
  EXPECT_EQ(OpenCode("COM2:", 3, kWrite), 0);
  EXPECT_EQ(fake_.serial_opens().size(), 2u);
}

TEST_F(OpeningTest, DeviceThatTheSystemCannotOpenIsUnavailable) {
  dos::FakeFault serial = Refusal(dos::FakeCall::kOpenSerialPort, "COM2", 2, 2);
  // COM2: is opened twice below, so the fault has to outlast its first use.
  serial.repeat = true;
  fake_.AddFault(serial);
  dos::FakeFault printer = Refusal(dos::FakeCall::kOpenPrinter, "LPT1", 2, 2);
  printer.repeat = true;
  fake_.AddFault(printer);

  EXPECT_EQ(OpenCode("COM2:", 3, kRead), 68);
  EXPECT_EQ(OpenCode("COM2:9600,N,8,1", 3, kWrite), 68);
  // For both kinds of device the system's code 2 becomes 68, not the 53 it means for a disk file.
  EXPECT_EQ(OpenCode("LPT1:", 3, kWrite), 68);
  EXPECT_EQ(Channel(3), nullptr);
  // The other ports are not affected.
  EXPECT_EQ(OpenCode("COM1:", 3, kRead), 0);
  // Channel 3 now holds COM1:, so the printer needs another number.
  EXPECT_EQ(OpenCode("LPT2:", 4, kWrite), 0);
}

}  // namespace
