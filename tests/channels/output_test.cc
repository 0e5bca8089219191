// Line output to OutFile, to the devices and to the console, and the end of
// the run: when OutFile's bytes reach the disk, what a full disk leaves
// behind, and how failures of a write end up.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channel.h"
#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "channels/output.h"
#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "support/test_program.h"
#include "support/tmux_session.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::CompletionReport;
using testing_support::DeliveredFailureCode;
using testing_support::ERow;
using testing_support::FakeRun;
using testing_support::IsFatalReport;
using testing_support::kClosingPrompt;
using testing_support::RunHexscrib;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::TrailerFor;
using testing_support::UsageScreenBytes;

std::string Repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated.append(text);
  return repeated;
}

// 136 bytes "x" and a line end: eight full rows and one of ten tokens.
const std::string kXLine = std::string(136, 'x') + "\r\n";

// The script of kXLine: 490 bytes of rows, then a trailer whose length
// depends on InFile's name (AB.TXT gives 512 bytes in all, ABC.TXT 513).
std::string XScript(const std::string& in_file) {
  std::string script;
  for (uint32_t row = 0; row < 8; ++row) script += ERow(0x100 + 16 * row, Repeat("78 ", 16));
  script += ERow(0x180, Repeat("78 ", 8) + "0D 0A ");
  return script + TrailerFor(in_file, "8A");
}

// Everything the console shows for a completed run of kXLine.
std::string XConsole(const std::string& in_file, const std::string& out_file) {
  return XScript(in_file) + CompletionReport(in_file, out_file);
}

// What happens to OutFile once it is open for writing: every write (its
// size, and what the system took when that was less), the move to the end
// and the close; and the moment the summary line, the last console line
// before the end routine, reaches the console, with what the disk held then.
struct OutFileWatch {
  std::vector<std::string> events;
  std::optional<std::string> disk_at_summary;
};

// Watches the calls on `out_file` (a full name as the fake keeps it) from
// the open for writing on; `watch` must outlive the fake's calls.
void WatchOutFile(dos::FakeDos& fake, const std::string& out_file, OutFileWatch& watch) {
  fake.SetCallObserver([&fake, out_file, &watch,
                        open = false](const dos::FakeEvent& event) mutable {
    if (event.name == "STDOUT" && event.call == dos::FakeCall::kWrite &&
        event.bytes.find(" converted to ") != std::string::npos) {
      watch.events.push_back("summary");
      watch.disk_at_summary = fake.FileBytes(out_file);
      return;
    }
    if (event.name != out_file) return;
    if (event.call == dos::FakeCall::kOpen) {
      if (event.status.ok() && event.access == dos::Access::kWrite) open = true;
      return;
    }
    if (!open) return;
    if (event.call == dos::FakeCall::kWrite) {
      std::string entry = "write " + std::to_string(event.count);
      if (!event.status.ok()) {
        entry += " refused";
      } else if (event.bytes.size() != event.count) {
        entry += " took " + std::to_string(event.bytes.size());
      }
      watch.events.push_back(entry);
    } else if (event.call == dos::FakeCall::kSeek) {
      watch.events.push_back("seek");
    } else if (event.call == dos::FakeCall::kClose) {
      watch.events.push_back("close");
      open = false;
    }
  });
}

// ---- when OutFile's bytes reach the disk ----

struct BlockCase {
  std::string in_name;
  size_t script_size;
  std::vector<std::string> events;
  size_t bytes_on_disk_before_end;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.in_name; }

class OutFileBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(OutFileBlocks, FullBlocksAreWrittenOnlyWhenOneMoreByteArrives) {
  const BlockCase& c = GetParam();
  dos::FakeDos fake;
  OutFileWatch watch;
  WatchOutFile(fake, "C:\\WORK\\OUT.DBG", watch);
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\" + c.in_name, kXLine);
  EXPECT_EQ(hexscrib::RunProgram(fake, {c.in_name, "out.dbg"}), 0);
  const std::string script = XScript(c.in_name);
  ASSERT_EQ(script.size(), c.script_size);
  // The zero-byte write that cuts the file comes first, at the first flush.
  EXPECT_EQ(watch.events, c.events);
  ASSERT_TRUE(watch.disk_at_summary.has_value());
  EXPECT_EQ(*watch.disk_at_summary, script.substr(0, c.bytes_on_disk_before_end));
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), script);
  EXPECT_EQ(fake.standard_output(), XConsole(c.in_name, "OUT.DBG"));
}

INSTANTIATE_TEST_SUITE_P(
    ScriptSizes, OutFileBlocks,
    testing::Values(BlockCase{"AB.TXT", 512, {"summary", "write 0", "write 512", "seek", "close"}, 0},
                    BlockCase{"ABC.TXT", 513,
                              {"write 0", "write 512", "summary", "write 1", "seek", "close"}, 512}));

// ---- failures in the end routine end in the fatal report ----

struct EndFailureCase {
  std::string label;
  std::optional<dos::FakeFault> fault;
  size_t size_limit;  // 0 for none
  std::string report_text;
  size_t bytes_kept;  // of OutFile's 512
};

void PrintTo(const EndFailureCase& c, std::ostream* os) { *os << c.label; }

class EndRoutineFailure : public testing::TestWithParam<EndFailureCase> {};

TEST_P(EndRoutineFailure, ShowsTheFatalReportAfterTheCompletionOutputAndClosesEverything) {
  const EndFailureCase& c = GetParam();
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\AB.TXT", kXLine);
  if (c.fault) fake.AddFault(*c.fault);
  fake.SetFileSizeLimit(c.size_limit);
  // The whole 512-byte script waits in the buffer until the end routine.
  EXPECT_EQ(hexscrib::RunProgram(fake, {"ab.txt", "out.dbg"}), 1);
  const std::string console = XConsole("AB.TXT", "OUT.DBG");
  const std::string& output = fake.standard_output();
  ASSERT_GE(output.size(), console.size());
  EXPECT_EQ(output.substr(0, console.size()), console);
  EXPECT_TRUE(IsFatalReport(output.substr(console.size()), c.report_text));
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), XScript("AB.TXT").substr(0, c.bytes_kept));
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_TRUE(fake.restored());
  // Standard input and output are not the console: no closing prompt.
  EXPECT_EQ(fake.keys_waited(), 0);
  EXPECT_EQ(output.find("Hit any key"), std::string::npos);
}

dos::FakeFault OutFileFault(dos::FakeCall call, int skip, dos::Status status, int take_bytes = -1) {
  dos::FakeFault fault;
  fault.call = call;
  fault.name_part = "OUT.DBG";
  fault.skip = skip;
  fault.status = status;
  fault.take_bytes = take_bytes;
  return fault;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EndRoutineFailure,
    testing::Values(
        // The first write is the zero-byte cut; the block is the second.
        EndFailureCase{"DiskFull", std::nullopt, 300, "Disk full", 300},
        EndFailureCase{"ShortBlock", OutFileFault(dos::FakeCall::kWrite, 1, dos::Status::Ok(), 100),
                       0, "Disk full", 100},
        EndFailureCase{"RefusedBlock",
                       OutFileFault(dos::FakeCall::kWrite, 1, dos::Status::Refused(dos::syserr::kAccessDenied)),
                       0, "Path/File access error", 0},
        EndFailureCase{"WriteFault",
                       OutFileFault(dos::FakeCall::kWrite, 1, dos::Status::Critical(dos::crit::kWriteFault, false)),
                       0, "Device fault", 0},
        EndFailureCase{"RefusedSeek",
                       OutFileFault(dos::FakeCall::kSeek, 0, dos::Status::Refused(dos::syserr::kInvalidFunction)),
                       0, "Bad record number", 512},
        // The first close of OutFile is the one right after creating it.
        EndFailureCase{"RefusedClose",
                       OutFileFault(dos::FakeCall::kClose, 1, dos::Status::Refused(dos::syserr::kInvalidHandle)),
                       0, "Path/File access error", 512}),
    [](const testing::TestParamInfo<EndFailureCase>& info) { return info.param.label; });

TEST(EndRoutineFailureOnTheConsole, TheFatalReportIsFollowedByTheClosingPrompt) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\AB.TXT", kXLine);
  fake.SetConsole(true, true);
  fake.SetFileSizeLimit(300);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"ab.txt", "out.dbg"}), 1);
  // The console lines went to the screen; the fatal report and the prompt
  // go through the character output.
  const std::string& output = fake.standard_output();
  ASSERT_GT(output.size(), kClosingPrompt.size());
  EXPECT_EQ(output.substr(output.size() - kClosingPrompt.size()), kClosingPrompt);
  EXPECT_TRUE(IsFatalReport(output.substr(0, output.size() - kClosingPrompt.size()), "Disk full"));
  EXPECT_EQ(fake.keys_waited(), 1);
  EXPECT_EQ(fake.open_handles(), 0);
}

// ---- a full disk on the real file system ----

// About 2,600 bytes of text: a script of more than 8,000 bytes.
std::string SeveralBlocksOfText() {
  std::string text;
  for (int i = 10; i < 60; ++i) {
    text += "Line " + std::to_string(i) + " of a text whose script spans many blocks.\r\n";
  }
  return text;
}

// The run without any limit, in a directory of its own, for comparison.
BinaryResult UnlimitedRun(const std::string& in_name, const std::string& text, const std::string& out_name,
                          std::string& script) {
  TempDir dir;
  dir.WriteFile(in_name, text);
  BinaryResult result = RunHexscribIn(dir.path(), {in_name, out_name});
  script = dir.ReadFile(out_name);
  return result;
}

class FullDiskDuringTheRun : public testing::TestWithParam<long> {};

TEST_P(FullDiskDuringTheRun, ReportsDiskTooFullAndKeepsExactlyWhatTheDiskTook) {
  const long limit = GetParam();
  const std::string text = SeveralBlocksOfText();
  std::string full_script;
  const BinaryResult unlimited = UnlimitedRun("text.txt", text, "TEXT.DBG", full_script);
  ASSERT_EQ(unlimited.exit_status, 0);
  ASSERT_GT(full_script.size(), 3u * 512);

  TempDir dir;
  dir.WriteFile("text.txt", text);
  BinaryRun run;
  run.arguments = {"text.txt", "text.dbg"};
  run.directory = dir.path();
  run.file_size_limit = limit;
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 1);
  const std::string tail = "Disk too full.\r\n" + UsageScreenBytes();
  const std::string& output = result.standard_output;
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  // The lines shown before the message are the run's own, each whole.
  const std::string before = output.substr(0, output.size() - tail.size());
  EXPECT_EQ(unlimited.standard_output.substr(0, before.size()), before);
  EXPECT_TRUE(before.empty() || before.ends_with("\r\n"));
  EXPECT_EQ(before.find(" converted to "), std::string::npos);
  EXPECT_EQ(dir.ReadFile("TEXT.DBG"), full_script.substr(0, static_cast<size_t>(limit)));
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskDuringTheRun, testing::Values(1024L, 1000L),
                         [](const testing::TestParamInfo<long>& info) {
                           return info.param % 512 == 0 ? "AtABlockBoundary" : "InsideABlock";
                         });

TEST(FullDiskAtTheLastBlock, ShowsDiskFullAfterTheCompletionOutputWithoutAPrompt) {
  // 320 bytes: twenty rows and a trailer, 1,149 bytes; the last 125 reach
  // the disk in the end routine, which finds room for 76 of them.
  const std::string text = Repeat(std::string(30, 'z') + "\r\n", 10);
  std::string full_script;
  const BinaryResult unlimited = UnlimitedRun("last.txt", text, "LAST.DBG", full_script);
  ASSERT_EQ(unlimited.exit_status, 0);
  ASSERT_EQ(full_script.size(), 1149u);

  TempDir dir;
  dir.WriteFile("last.txt", text);
  BinaryRun run;
  run.arguments = {"last.txt", "last.dbg"};
  run.directory = dir.path();
  run.file_size_limit = 1100;
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 1);
  const std::string& output = result.standard_output;
  const std::string& completed = unlimited.standard_output;
  ASSERT_GE(output.size(), completed.size());
  EXPECT_EQ(output.substr(0, completed.size()), completed);
  EXPECT_TRUE(IsFatalReport(output.substr(completed.size()), "Disk full"));
  EXPECT_EQ(output.find("Hit any key"), std::string::npos);
  EXPECT_EQ(dir.ReadFile("LAST.DBG"), full_script.substr(0, 1100));
}

// ---- a short write ----

TEST(ShortWrite, OnOutFileReportsDiskTooFullWithTheChannelAlreadyClosed) {
  dos::FakeDos fake;
  OutFileWatch watch;
  WatchOutFile(fake, "C:\\WORK\\OUT.DBG", watch);
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\ABC.TXT", kXLine);
  fake.AddFault(OutFileFault(dos::FakeCall::kWrite, 1, dos::Status::Ok(), 100));
  EXPECT_EQ(hexscrib::RunProgram(fake, {"abc.txt", "out.dbg"}), 1);
  // Closed right after the short write, and never touched again: no flush,
  // no move to the end, no second close in the end routine.
  EXPECT_EQ(watch.events, (std::vector<std::string>{"write 0", "write 512 took 100", "close"}));
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), XScript("ABC.TXT").substr(0, 100));
  const std::string tail = "Disk too full.\r\n" + UsageScreenBytes();
  const std::string& output = fake.standard_output();
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  EXPECT_EQ(output.find(" in line No line number"), std::string::npos);
  EXPECT_EQ(fake.open_handles(), 0);
}

// Below the run driver: a program over the fake, with failures delivered
// to the error report.
class ChannelOutput : public testing::Test {
 protected:
  void SetUp() override {
    fake().SetCurrentDirectory("WORK");
    fake().AddDirectory("C:\\WORK");
  }
  dos::FakeDos& fake() { return run_.fake(); }
  hexscrib::Runtime& rt() { return run_.runtime(); }
  void Start() { run_.StartUpWithErrorReport(); }
  void WriteToChannel2(std::string_view text) {
    hexscrib::SelectOutputChannel(rt(), 2);
    hexscrib::WriteLine(rt(), text);
  }
  // The end routine, which reports through the fatal report what it cannot close.
  void End() {
    testing_support::StatusAtEnd(rt(), [this] { hexscrib::EndRun(rt()); });
  }

  FakeRun run_;
};

struct DeviceShortWriteCase {
  std::string label;
  uint16_t info;
  hexscrib::ErrorCode code;  // 0: the write passes
};

void PrintTo(const DeviceShortWriteCase& c, std::ostream* os) { *os << c.label; }

class DeviceShortWrite : public ChannelOutput, public testing::WithParamInterface<DeviceShortWriteCase> {};

TEST_P(DeviceShortWrite, FailsWith57UnlessTheDeviceIsAConsoleOutputTakingOneByteFewer) {
  const DeviceShortWriteCase& c = GetParam();
  dos::FakeDevice device;
  device.info = c.info;
  fake().AddDevice("C:\\WORK\\DEV", device);
  dos::FakeFault fault;
  fault.call = dos::FakeCall::kWrite;
  fault.name_part = "DEV";
  fault.take_bytes = 0;  // of the one byte a character device gets at a time
  fault.repeat = true;
  fake().AddFault(fault);
  Start();
  hexscrib::OpenChannel(rt(), "C:\\WORK\\DEV", 2, hexscrib::Direction::kWriting);
  EXPECT_EQ(DeliveredFailureCode(rt(), [&] { WriteToChannel2("AB"); }), c.code);
  if (c.code != 0) {
    EXPECT_EQ(rt().channels.Find(2), nullptr);
    EXPECT_EQ(fake().open_handles(), 0);
  } else {
    EXPECT_NE(rt().channels.Find(2), nullptr);
  }
  // Either way the end routine closes what is left without a failure.
  End();
  EXPECT_EQ(fake().standard_output(), "");
  EXPECT_EQ(fake().open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceShortWrite,
    testing::Values(DeviceShortWriteCase{"PlainDevice", dos::devinfo::kCharacterDevice, 57},
                    DeviceShortWriteCase{"ConsoleInputOnly",
                                         dos::devinfo::kCharacterDevice | dos::devinfo::kConsoleInput, 57},
                    DeviceShortWriteCase{"ConsoleOutput",
                                         dos::devinfo::kCharacterDevice | dos::devinfo::kConsoleOutput, 0}),
    [](const testing::TestParamInfo<DeviceShortWriteCase>& info) { return info.param.label; });

// ---- line ends by kind of output ----

struct DeviceLineCase {
  std::string label;
  std::string name;
  std::string text;
  std::string expected;
  std::string (*collected)(const dos::FakeDos&);
};

void PrintTo(const DeviceLineCase& c, std::ostream* os) { *os << c.label; }

class DeviceLines : public ChannelOutput, public testing::WithParamInterface<DeviceLineCase> {};

TEST_P(DeviceLines, EndLinesByTheKindOfOutputAndNeverPassAnEndOfFileMark) {
  const DeviceLineCase& c = GetParam();
  fake().AddDevice("C:\\WORK\\NUL", dos::FakeDevice{});
  // Standard input and output redirected, a screen all the same.
  fake().SetScreen(true, 80, 0);
  Start();
  hexscrib::OpenChannel(rt(), c.name, 2, hexscrib::Direction::kWriting);
  WriteToChannel2(c.text);
  WriteToChannel2("");
  EXPECT_EQ(c.collected(fake()), c.expected);
  // The console saw nothing of it (CONS: is the standard output itself).
  if (c.name != "CONS:") {
    EXPECT_EQ(fake().standard_output(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DeviceLines,
    testing::Values(
        DeviceLineCase{"SerialPort", "COM1:", "A\x1A" "B", "AB\r\r",
                       [](const dos::FakeDos& f) { return f.serial_output(); }},
        DeviceLineCase{"Printer", "LPT1:", "A\x1A" "B", "AB\r\n\r\n",
                       [](const dos::FakeDos& f) { return f.printer_output(); }},
        DeviceLineCase{"ConsoleDevice", "CONS:", "A\x1A" "B", "AB\r\n\r\n",
                       [](const dos::FakeDos& f) { return f.standard_output(); }},
        DeviceLineCase{"SystemDevice", "C:\\WORK\\NUL", "A\x1A" "B", "AB\r\n\r\n",
                       [](const dos::FakeDos& f) { return f.DeviceOutput("C:\\WORK\\NUL"); }},
        DeviceLineCase{"Screen", "SCRN:", "AB", "AB\n\n",
                       [](const dos::FakeDos& f) { return f.screen(); }}),
    [](const testing::TestParamInfo<DeviceLineCase>& info) { return info.param.label; });

TEST_F(ChannelOutput, ScreenDeviceFollowsTheScreenRulesWhileTheStandardOutputIsRedirected) {
  fake().SetScreen(true, 10, 0);
  Start();
  hexscrib::OpenChannel(rt(), "SCRN:", 2, hexscrib::Direction::kWriting);
  WriteToChannel2("abcdefghijklmnopqrstuvwxy");
  WriteToChannel2("0123456789");
  EXPECT_EQ(fake().screen(), "abcdefghij\nklmnopqrst\nuvwxy\n0123456789\n");
  EXPECT_EQ(fake().standard_output(), "");
}

TEST(ScreenAsOutFile, TheScriptGoesToTheScreenAndTheEchoToTheRedirectedOutput) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", "Hi\r\n\r\n");
  fake.SetScreen(true, 80, 0);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "scrn:"}), 0);
  EXPECT_EQ(fake.screen(), "E 100 48 69 0D 0A 0D 0A \nNHI.TXT\nRCX\n6\nW\nQ\n\n");
  EXPECT_EQ(fake.standard_output(),
            ERow(0x100, "48 69 0D 0A 0D 0A ") + TrailerFor("HI.TXT", "6") +
                CompletionReport("HI.TXT", "SCRN:"));
}

TEST(ConsoleDeviceAsOutFile, EveryScriptLineReachesTheStandardOutputBesideItsEcho) {
  TempDir dir;
  dir.WriteFile("hi.txt", "Hi\r\n\r\n");
  const BinaryResult result = RunHexscribIn(dir.path(), {"hi.txt", "cons:"});
  EXPECT_EQ(result.exit_status, 0);
  // The E row goes to OutFile before its echo, so do the last four trailer
  // lines; N and RCX are shown first. Each line is the same both times.
  EXPECT_EQ(result.standard_output,
            "E 100 48 69 0D 0A 0D 0A \r\nE 100 48 69 0D 0A 0D 0A \r\n"
            "NHI.TXT\r\nNHI.TXT\r\nRCX\r\nRCX\r\n6\r\n6\r\nW\r\nW\r\nQ\r\nQ\r\n\r\n\r\n" +
                CompletionReport("HI.TXT", "CONS:"));
}

// ---- the selected output ----

struct SelectionCase {
  std::string label;
  int number;
  hexscrib::ErrorCode code;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.label; }

class SelectionFailure : public ChannelOutput, public testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionFailure, RefusesAndLeavesTheConsoleSelected) {
  const SelectionCase& c = GetParam();
  fake().AddFile("C:\\WORK\\IN.TXT", "text\r\n");
  Start();
  hexscrib::OpenChannel(rt(), "IN.TXT", 1, hexscrib::Direction::kReading);
  hexscrib::OpenChannel(rt(), "OUT.DBG", 2, hexscrib::Direction::kWriting);
  hexscrib::SelectOutputChannel(rt(), 2);
  EXPECT_EQ(DeliveredFailureCode(rt(), [&] { hexscrib::SelectOutputChannel(rt(), c.number); }), c.code);
  // The earlier selection of channel 2 went with the failure.
  hexscrib::WriteLine(rt(), "to the console");
  EXPECT_EQ(fake().standard_output(), "to the console\r\n");
  End();
  EXPECT_EQ(fake().FileBytes("C:\\WORK\\OUT.DBG"), "");
}

INSTANTIATE_TEST_SUITE_P(Numbers, SelectionFailure,
                         testing::Values(SelectionCase{"Zero", 0, 52}, SelectionCase{"Negative", -1, 52},
                                         SelectionCase{"Above255", 256, 52},
                                         SelectionCase{"NotOpen", 3, 52},
                                         SelectionCase{"OpenedForReading", 1, 54}),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.label; });

TEST_F(ChannelOutput, SelectionLastsForOneLineOnly) {
  Start();
  hexscrib::OpenChannel(rt(), "OUT.DBG", 2, hexscrib::Direction::kWriting);
  WriteToChannel2("one");
  hexscrib::WriteLine(rt(), "two");
  WriteToChannel2("");
  hexscrib::WriteLine(rt(), "");
  End();
  EXPECT_EQ(fake().FileBytes("C:\\WORK\\OUT.DBG"), "one\r\n\r\n");
  EXPECT_EQ(fake().standard_output(), "two\r\n\r\n");
}

TEST_F(ChannelOutput, AfterAFailedWriteTheNextLineGoesToTheConsole) {
  dos::FakeFault fault;
  fault.call = dos::FakeCall::kWrite;
  fault.name_part = "OUT.DBG";
  fault.skip = 1;  // the cut passes, the first block is refused
  fault.status = dos::Status::Refused(dos::syserr::kAccessDenied);
  fault.extended_error = dos::exterr::kAccessDenied;
  fake().AddFault(fault);
  Start();
  hexscrib::OpenChannel(rt(), "OUT.DBG", 2, hexscrib::Direction::kWriting);
  EXPECT_EQ(DeliveredFailureCode(rt(), [&] { WriteToChannel2(std::string(600, 'x')); }), 75);
  // A refused write leaves the channel open, but no longer selected.
  EXPECT_NE(rt().channels.Find(2), nullptr);
  hexscrib::WriteLine(rt(), "next");
  EXPECT_EQ(fake().standard_output(), "next\r\n");
  End();
  // The refused block is lost, and the rest of the line was never put.
  EXPECT_EQ(fake().FileBytes("C:\\WORK\\OUT.DBG"), "");
}

// ---- the standard output redirected to a file ----

// Runs the binary with its standard output in a file; returns the exit
// status and leaves the output in `output`.
int RunIntoFile(const TempDir& dir, const std::vector<std::string>& arguments, std::string& output) {
  const std::string path = dir.PathOf("stdout.txt");
  const pid_t pid = testing_support::SpawnHexscrib(dir.path(), arguments, path);
  if (pid < 0) return -1;
  const int status = testing_support::WaitForChild(pid);
  output = testing_support::ReadWholeFile(path);
  return status;
}

testing::AssertionResult EveryLineEndsInCrLf(const std::string& output) {
  for (size_t i = 0; i < output.size(); ++i) {
    const bool lone_cr = output[i] == '\r' && (i + 1 == output.size() || output[i + 1] != '\n');
    const bool lone_lf = output[i] == '\n' && (i == 0 || output[i - 1] != '\r');
    if (lone_cr || lone_lf) return testing::AssertionFailure() << "a lone line end byte at " << i;
  }
  if (!output.ends_with("\r\n")) return testing::AssertionFailure() << "no line end at the end";
  return testing::AssertionSuccess();
}

TEST(RedirectedStandardOutput, TheUsageScreenKeepsItsHalfBlockBytes) {
  TempDir dir;
  std::string output;
  EXPECT_EQ(RunIntoFile(dir, {"nope.txt", "out.dbg"}, output), 1);
  EXPECT_EQ(output, "NOPE.TXT not found.\r\n" + UsageScreenBytes());
  EXPECT_TRUE(EveryLineEndsInCrLf(output));
}

TEST(RedirectedStandardOutput, ALongLineIsWrittenWhole) {
  TempDir dir;
  dir.WriteFile("ab.txt", "Hi\r\n");
  // "./" parts add to the name as typed, not to the file it names.
  const std::string in_file = Repeat("./", 57) + "AB.TXT";
  ASSERT_EQ(in_file.size(), 120u);
  std::string output;
  EXPECT_EQ(RunIntoFile(dir, {Repeat("./", 57) + "ab.txt", "o.d"}, output), 0);
  EXPECT_EQ(output, ERow(0x100, "48 69 0D 0A ") + TrailerFor(in_file, "4") +
                        CompletionReport(in_file, "O.D"));
  EXPECT_TRUE(EveryLineEndsInCrLf(output));
  EXPECT_EQ(output.find("Hit any key"), std::string::npos);
}

}  // namespace
