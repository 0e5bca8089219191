// Line output to OutFile, to the devices and to the console, and the end of
// the run: when OutFile's bytes reach the disk, what a full disk leaves
// behind, and how failures of a write end up.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channel.h"
#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "channels/output.h"
#include "dos/fake_dos.h"
#include "front/run_driver.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/delivered_failure.h"

namespace {

using testing_support::DeliveredFailureCode;

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::RunHexscrib;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::UsageScreenBytes;

constexpr std::string_view kCompletionBanner =
    "HEXSCRIB.EXE v1.04[DOS] (c) 2026 the HEXSCRIB developers. Free to copy.\r\n";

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
  for (const char* address : {"100", "110", "120", "130", "140", "150", "160", "170"}) {
    script += "E " + std::string(address) + " " + Repeat("78 ", 16) + "\r\n";
  }
  script += "E 180 " + Repeat("78 ", 8) + "0D 0A \r\n";
  script += "N" + in_file + "\r\nRCX\r\n8A\r\nW\r\nQ\r\n\r\n";
  return script;
}

// Everything the console shows for a completed run of kXLine.
std::string XConsole(const std::string& in_file, const std::string& out_file) {
  return XScript(in_file) + std::string(kCompletionBanner) + "\r\n" + in_file + " converted to " +
         out_file + "\r\n";
}

// Whether `output` is exactly the fatal report with the text of its ErrorCode.
testing::AssertionResult IsFatalReport(const std::string& output, const std::string& text) {
  const std::regex report("\r\n" + text +
                          " in line No line number in module HEXSCRIB at address "
                          "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  if (std::regex_match(output, report)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "not the fatal report \"" << text << "\": "
                                     << testing::PrintToString(output);
}

// The fake DOS that also writes down what happens to OutFile: every write
// (its size, and what the system took when that was less), the move to the
// end and the close, and the moment the summary line, the last console line
// before the end routine, reaches the console.
class RecordingDos : public dos::FakeDos {
 public:
  explicit RecordingDos(std::string out_file) : out_file_(std::move(out_file)) {}

  dos::Status Open(const std::string& full_name, dos::Access access, dos::Handle& handle) override {
    const dos::Status status = FakeDos::Open(full_name, access, handle);
    if (status.ok() && access == dos::Access::kWrite) out_handle_ = handle;
    return status;
  }
  dos::Status Write(dos::Handle handle, const uint8_t* buffer, uint16_t count,
                    uint16_t& written) override {
    const dos::Status status = FakeDos::Write(handle, buffer, count, written);
    if (handle == out_handle_) {
      std::string event = "write " + std::to_string(count);
      if (!status.ok()) {
        event += " refused";
      } else if (written != count) {
        event += " took " + std::to_string(written);
      }
      events_.push_back(event);
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buffer), buffer == nullptr ? 0 : count);
    if (handle == dos::kStdOutput && bytes.find(" converted to ") != std::string_view::npos) {
      events_.push_back("summary");
      disk_at_summary_ = FileBytes(out_file_);
    }
    return status;
  }
  dos::Status SeekToEnd(dos::Handle handle) override {
    if (handle == out_handle_) events_.push_back("seek");
    return FakeDos::SeekToEnd(handle);
  }
  dos::Status Close(dos::Handle handle) override {
    if (handle == out_handle_) events_.push_back("close");
    return FakeDos::Close(handle);
  }

  const std::vector<std::string>& events() const { return events_; }
  const std::optional<std::string>& disk_at_summary() const { return disk_at_summary_; }

 private:
  std::string out_file_;
  std::optional<dos::Handle> out_handle_;
  std::vector<std::string> events_;
  std::optional<std::string> disk_at_summary_;
};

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
  RecordingDos fake("C:\\WORK\\OUT.DBG");
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\" + c.in_name, kXLine);
  EXPECT_EQ(hexscrib::RunProgram(fake, {c.in_name, "out.dbg"}), 0);
  const std::string script = XScript(c.in_name);
  ASSERT_EQ(script.size(), c.script_size);
  // The zero-byte write that cuts the file comes first, at the first flush.
  EXPECT_EQ(fake.events(), c.events);
  ASSERT_TRUE(fake.disk_at_summary().has_value());
  EXPECT_EQ(*fake.disk_at_summary(), script.substr(0, c.bytes_on_disk_before_end));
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
  const std::string prompt = "\r\nHit any key to return to system\r\n";
  ASSERT_GT(output.size(), prompt.size());
  EXPECT_EQ(output.substr(output.size() - prompt.size()), prompt);
  EXPECT_TRUE(IsFatalReport(output.substr(0, output.size() - prompt.size()), "Disk full"));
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
  RecordingDos fake("C:\\WORK\\OUT.DBG");
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\ABC.TXT", kXLine);
  fake.AddFault(OutFileFault(dos::FakeCall::kWrite, 1, dos::Status::Ok(), 100));
  EXPECT_EQ(hexscrib::RunProgram(fake, {"abc.txt", "out.dbg"}), 1);
  // Closed right after the short write, and never touched again: no flush,
  // no move to the end, no second close in the end routine.
  EXPECT_EQ(fake.events(), (std::vector<std::string>{"write 0", "write 512 took 100", "close"}));
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT.DBG"), XScript("ABC.TXT").substr(0, 100));
  const std::string tail = "Disk too full.\r\n" + UsageScreenBytes();
  const std::string& output = fake.standard_output();
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  EXPECT_EQ(output.find(" in line No line number"), std::string::npos);
  EXPECT_EQ(fake.open_handles(), 0);
}

// Below the run driver: a channel opened on the fake, with failures delivered
// as DeliveredFailure.
class ChannelOutput : public testing::Test {
 protected:
  void SetUp() override {
    fake_.SetCurrentDirectory("WORK");
    fake_.AddDirectory("C:\\WORK");
  }
  void Start() {
    hexscrib::StartUp(fake_);
    hexscrib::SetErrorDestination(hexscrib::ErrorDestination::kErrorReport);
  }
  void WriteToChannel2(std::string_view text) {
    hexscrib::SelectOutputChannel(2);
    hexscrib::WriteLine(text);
  }
  // The end routine, which reports through the fatal report what it cannot close.
  void End() {
    try {
      hexscrib::EndRun();
    } catch (const hexscrib::RunEnded&) {
    }
  }

  dos::FakeDos fake_;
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
  fake_.AddDevice("C:\\WORK\\DEV", device);
  dos::FakeFault fault;
  fault.call = dos::FakeCall::kWrite;
  fault.name_part = "DEV";
  fault.take_bytes = 0;  // of the one byte a character device gets at a time
  fault.repeat = true;
  fake_.AddFault(fault);
  Start();
  hexscrib::OpenChannel("C:\\WORK\\DEV", 2, hexscrib::Direction::kWriting);
  EXPECT_EQ(DeliveredFailureCode([&] { WriteToChannel2("AB"); }), c.code);
  if (c.code != 0) {
    EXPECT_EQ(hexscrib::channel_list.Find(2), nullptr);
    EXPECT_EQ(fake_.open_handles(), 0);
  } else {
    EXPECT_NE(hexscrib::channel_list.Find(2), nullptr);
  }
  // Either way the end routine closes what is left without a failure.
  End();
  EXPECT_EQ(fake_.standard_output(), "");
  EXPECT_EQ(fake_.open_handles(), 0);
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
  fake_.AddDevice("C:\\WORK\\NUL", dos::FakeDevice{});
  // Standard input and output redirected, a screen all the same.
  fake_.SetScreen(true, 80, 0);
  Start();
  hexscrib::OpenChannel(c.name, 2, hexscrib::Direction::kWriting);
  WriteToChannel2(c.text);
  WriteToChannel2("");
  EXPECT_EQ(c.collected(fake_), c.expected);
  // The console saw nothing of it (CONS: is the standard output itself).
  if (c.name != "CONS:") {
    EXPECT_EQ(fake_.standard_output(), "");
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
  fake_.SetScreen(true, 10, 0);
  Start();
  hexscrib::OpenChannel("SCRN:", 2, hexscrib::Direction::kWriting);
  WriteToChannel2("abcdefghijklmnopqrstuvwxy");
  WriteToChannel2("0123456789");
  EXPECT_EQ(fake_.screen(), "abcdefghij\nklmnopqrst\nuvwxy\n0123456789\n");
  EXPECT_EQ(fake_.standard_output(), "");
}

TEST(ScreenAsOutFile, TheScriptGoesToTheScreenAndTheEchoToTheRedirectedOutput) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", "Hi\r\n\r\n");
  fake.SetScreen(true, 80, 0);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "scrn:"}), 0);
  EXPECT_EQ(fake.screen(), "E 100 48 69 0D 0A 0D 0A \nNHI.TXT\nRCX\n6\nW\nQ\n\n");
  EXPECT_EQ(fake.standard_output(),
            "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n" + std::string(kCompletionBanner) +
                "\r\nHI.TXT converted to SCRN:\r\n");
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
                std::string(kCompletionBanner) + "\r\nHI.TXT converted to CONS:\r\n");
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
  fake_.AddFile("C:\\WORK\\IN.TXT", "text\r\n");
  Start();
  hexscrib::OpenChannel("IN.TXT", 1, hexscrib::Direction::kReading);
  hexscrib::OpenChannel("OUT.DBG", 2, hexscrib::Direction::kWriting);
  hexscrib::SelectOutputChannel(2);
  EXPECT_EQ(DeliveredFailureCode([&] { hexscrib::SelectOutputChannel(c.number); }), c.code);
  // The earlier selection of channel 2 went with the failure.
  hexscrib::WriteLine("to the console");
  EXPECT_EQ(fake_.standard_output(), "to the console\r\n");
  End();
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\OUT.DBG"), "");
}

INSTANTIATE_TEST_SUITE_P(Numbers, SelectionFailure,
                         testing::Values(SelectionCase{"Zero", 0, 52}, SelectionCase{"Negative", -1, 52},
                                         SelectionCase{"Above255", 256, 52},
                                         SelectionCase{"NotOpen", 3, 52},
                                         SelectionCase{"OpenedForReading", 1, 54}),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.label; });

TEST_F(ChannelOutput, SelectionLastsForOneLineOnly) {
  Start();
  hexscrib::OpenChannel("OUT.DBG", 2, hexscrib::Direction::kWriting);
  WriteToChannel2("one");
  hexscrib::WriteLine("two");
  WriteToChannel2("");
  hexscrib::WriteLine("");
  End();
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\OUT.DBG"), "one\r\n\r\n");
  EXPECT_EQ(fake_.standard_output(), "two\r\n\r\n");
}

TEST_F(ChannelOutput, AfterAFailedWriteTheNextLineGoesToTheConsole) {
  dos::FakeFault fault;
  fault.call = dos::FakeCall::kWrite;
  fault.name_part = "OUT.DBG";
  fault.skip = 1;  // the cut passes, the first block is refused
  fault.status = dos::Status::Refused(dos::syserr::kAccessDenied);
  fault.extended_error = dos::exterr::kAccessDenied;
  fake_.AddFault(fault);
  Start();
  hexscrib::OpenChannel("OUT.DBG", 2, hexscrib::Direction::kWriting);
  EXPECT_EQ(DeliveredFailureCode([&] { WriteToChannel2(std::string(600, 'x')); }), 75);
  // A refused write leaves the channel open, but no longer selected.
  EXPECT_NE(hexscrib::channel_list.Find(2), nullptr);
  hexscrib::WriteLine("next");
  EXPECT_EQ(fake_.standard_output(), "next\r\n");
  End();
  // The refused block is lost, and the rest of the line was never put.
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\OUT.DBG"), "");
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
  EXPECT_EQ(output, "E 100 48 69 0D 0A \r\nN" + in_file + "\r\nRCX\r\n4\r\nW\r\nQ\r\n\r\n" +
                        std::string(kCompletionBanner) + "\r\n" + in_file + " converted to O.D\r\n");
  EXPECT_TRUE(EveryLineEndsInCrLf(output));
  EXPECT_EQ(output.find("Hit any key"), std::string::npos);
}

}  // namespace
