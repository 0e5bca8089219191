#include "encoder/trailer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/end_run.h"
#include "channels/opening.h"
#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "support/script_text.h"
#include "support/test_program.h"

namespace {

using testing_support::CompletionReport;
using testing_support::kCompletionBanner;
using testing_support::Lines;
using testing_support::TrailerFor;

// The lines the fake's writes carried, in the order they were written, as
// "console: ..." for the standard output and "outfile: ..." for any other
// handle. With OutFile on a character device every line reaches it as soon
// as it is written, so the order of the two outputs shows.
std::vector<std::string> WrittenLines(const dos::FakeDos& fake) {
  std::vector<std::string> lines;
  std::string console_pending;
  std::string file_pending;
  for (const dos::FakeEvent& write : fake.CallsOf(dos::FakeCall::kWrite)) {
    const bool console = write.name == "STDOUT";
    std::string& pending = console ? console_pending : file_pending;
    pending += write.bytes;
    for (size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
      lines.push_back((console ? "console: " : "outfile: ") + pending.substr(0, end));
      pending.erase(0, end + 2);
    }
  }
  return lines;
}

TEST(ScriptTrailer, WritesTwelveLinesConsoleFirstThenOutFileFirstFromTheSizeLine) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", "Hi\r\n\r\n");
  fake.AddDevice("C:\\WORK\\TRACE.DBG", dos::FakeDevice{dos::devinfo::kCharacterDevice, "", false});
  // A device opens for reading too, so the probe would find it; its one open
  // for reading is refused so that the run goes on and writes to it.
  fake.AddFault({dos::FakeCall::kOpen, "TRACE", 0, false, dos::Status::Refused(dos::syserr::kFileNotFound), 2,
                 -1});
  ASSERT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "trace.dbg"}), 0);
  const std::vector<std::string> expected = {
      "outfile: E 100 48 69 0D 0A 0D 0A ",
      "console: E 100 48 69 0D 0A 0D 0A ",
      "console: NHI.TXT",
      "outfile: NHI.TXT",
      "console: RCX",
      "outfile: RCX",
      "outfile: 6",
      "console: 6",
      "outfile: W",
      "console: W",
      "outfile: Q",
      "console: Q",
      "outfile: ",
      "console: ",
      "console: " + std::string(kCompletionBanner),
      "console: ",
      "console: HI.TXT converted to TRACE.DBG",
  };
  EXPECT_EQ(WrittenLines(fake), expected);
  EXPECT_EQ(fake.DeviceOutput("C:\\WORK\\TRACE.DBG"),
            Lines({"E 100 48 69 0D 0A 0D 0A "}) + TrailerFor("HI.TXT", "6"));
}

// A whole run through the fake: the completion report reaches the console
// alone, and from the start of the trailer the console has exactly nine lines
// (here no E row reaches the console, since "0A " completes the only row).
TEST(ScriptTrailer, ConsoleHasNineLinesFromTheTrailerOnAndOutFileNoReport) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\IN.TXT", "ABCDEFGHIJKLMN\r\n");
  ASSERT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 0);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"),
            Lines({"E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 0D 0A "}) + TrailerFor("IN.TXT", "10"));
  EXPECT_EQ(fake.standard_output(), TrailerFor("IN.TXT", "10") + CompletionReport("IN.TXT", "OUT.DBG"));
}

TEST(ScriptTrailer, EmptyInFileGivesNoRowsAndSizeZero) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\IN.TXT", "");
  ASSERT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 0);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), TrailerFor("IN.TXT", "0"));
  EXPECT_EQ(fake.standard_output(), TrailerFor("IN.TXT", "0") + CompletionReport("IN.TXT", "OUT.DBG"));
}

struct NameCase {
  const char* label;
  std::string typed;      // InFile on the command line
  std::string file;       // the file the system opens for it
  std::string n_line;     // the script's N line
  std::string in_shown;   // InFile in the summary line
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class TrailerNameLine : public testing::TestWithParam<NameCase> {};

// The N line is InFile as the command line gave it, not the full name the
// opening built.
TEST_P(TrailerNameLine, CarriesInFileAsTyped) {
  const NameCase& c = GetParam();
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  fake.AddFile(c.file, "");
  ASSERT_EQ(hexscrib::RunProgram(fake, {c.typed, "out.dbg"}), 0);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), Lines({c.n_line, "RCX", "0", "W", "Q", ""}));
  EXPECT_EQ(fake.standard_output(),
            Lines({c.n_line, "RCX", "0", "W", "Q", ""}) + CompletionReport(c.in_shown, "OUT.DBG"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrailerNameLine,
    testing::Values(NameCase{"UpperCased", "in.txt", "C:\\WORK\\IN.TXT", "NIN.TXT", "IN.TXT"},
                    NameCase{"RelativeStaysRelative", "sub\\a.txt", "C:\\WORK\\SUB\\A.TXT", "NSUB\\A.TXT",
                             "SUB\\A.TXT"},
                    NameCase{"DriveAndDirectoryKept", "C:\\TEXT\\A.TXT", "C:\\TEXT\\A.TXT", "NC:\\TEXT\\A.TXT",
                             "C:\\TEXT\\A.TXT"},
                    NameCase{"LowerCaseFullName", "c:\\text\\a.txt", "C:\\TEXT\\A.TXT", "NC:\\TEXT\\A.TXT",
                             "C:\\TEXT\\A.TXT"},
                    NameCase{"DriveRelative", "c:a.txt", "C:\\WORK\\A.TXT", "NC:A.TXT", "C:A.TXT"},
                    NameCase{"ParentDirectory", "..\\work\\a.txt", "C:\\WORK\\A.TXT", "N..\\WORK\\A.TXT",
                             "..\\WORK\\A.TXT"},
                    // The opening keeps eight characters of a base name and makes the
                    // rest its extension (LONGBASE.NAM); the N line keeps the name whole.
                    NameCase{"LongBaseNameUncut", "longbasename", "C:\\WORK\\LONGBASE.NAM", "NLONGBASENAME",
                             "LONGBASENAME"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

struct SizeCase {
  const char* label;
  int32_t byte_total;
  std::string size;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class TrailerSizeLine : public testing::TestWithParam<SizeCase> {};

// WriteTrailer alone, with OutFile open on channel 2 and ByteTotal given: the
// size line is ByteTotal in hexadecimal, whatever its length.
TEST_P(TrailerSizeLine, IsByteTotalInHex) {
  testing_support::FakeRun run;
  run.fake().SetCurrentDirectory("WORK");
  run.fake().AddDirectory("C:\\WORK");
  run.StartUpWithErrorReport();
  hexscrib::OpenChannel(run.runtime(), "OUT.DBG", hexscrib::kOutFileChannel, hexscrib::Direction::kWriting);
  hexscrib::WriteTrailer(run.runtime(), run.texts(), "A.TXT", GetParam().byte_total);
  EXPECT_THROW(hexscrib::EndRun(run.runtime()), hexscrib::LeavingWithStatus);
  const std::string expected = TrailerFor("A.TXT", GetParam().size);
  EXPECT_EQ(run.fake().FileBytes("C:\\WORK\\OUT.DBG"), expected);
  EXPECT_EQ(run.fake().standard_output(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrailerSizeLine,
                         testing::Values(SizeCase{"Zero", 0, "0"}, SizeCase{"Seventeen", 17, "11"},
                                         SizeCase{"FF00", 65280, "FF00"}, SizeCase{"FFFF", 65535, "FFFF"},
                                         SizeCase{"FiveDigits", 65536, "10000"},
                                         SizeCase{"Largest", 0x7FFFFFFF, "7FFFFFFF"}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

// The same sizes from real lines: a line of fifteen bytes makes 17, and
// 4,080 lines of fourteen bytes make 65,280.
TEST(ScriptTrailer, SizeLineFromWholeRuns) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\A.TXT", "ABCDEFGHIJKLMNO\r\n");
  std::string big;
  for (int i = 0; i < 4080; ++i) big += "0123456789ABCD\r\n";
  fake.AddFile("C:\\WORK\\B.TXT", big);
  ASSERT_EQ(hexscrib::RunProgram(fake, {"a.txt", "a.dbg"}), 0);
  ASSERT_EQ(hexscrib::RunProgram(fake, {"b.txt", "b.dbg"}), 0);
  const std::string a = fake.FileBytes("C:\\WORK\\A.DBG");
  const std::string b = fake.FileBytes("C:\\WORK\\B.DBG");
  const std::string a_trailer = TrailerFor("A.TXT", "11");
  const std::string b_trailer = TrailerFor("B.TXT", "FF00");
  ASSERT_GE(a.size(), a_trailer.size());
  ASSERT_GE(b.size(), b_trailer.size());
  EXPECT_EQ(a.substr(a.size() - a_trailer.size()), a_trailer);
  EXPECT_EQ(b.substr(b.size() - b_trailer.size()), b_trailer);
}

}  // namespace
