// How failures are numbered and travel: the error state, delivery to the
// current destination, the fatal report where no destination can take a
// failure, the order in which hardware errors become ErrorCodes, and what a
// full disk does to OutFile.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "channels/end_run.h"
#include "channels/error_codes.h"
#include "channels/failure.h"
#include "channels/failure_codes.h"
#include "channels/opening.h"
#include "channels/output.h"
#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "support/script_text.h"
#include "support/test_program.h"

namespace {

using dos::FakeCall;
using dos::FakeDos;
using dos::FakeEvent;
using dos::Status;
using hexscrib::ErrorCode;
using hexscrib::ErrorDestination;
using testing_support::FakeRun;
using testing_support::IsFatalReport;
using testing_support::kClosingPrompt;
using testing_support::StatusAtEnd;

constexpr char kInFile[] = "C:\\WORK\\IN.TXT";
constexpr char kOutFile[] = "C:\\WORK\\OUT.DBG";

const std::string kUsageScreen = testing_support::UsageScreenBytes();

// "Hello" as a whole script: one row, then the trailer (45 bytes).
const std::string kHelloScript = testing_support::ERow(0x100, "48 65 6C 6C 6F 0D 0A ") +
                                 testing_support::TrailerFor("IN.TXT", "7");

auto StateOf(const hexscrib::ErrorState& state) {
  return std::make_tuple(state.destination, state.pending, state.inside_handler);
}

// ---- the error state ----

// A program starts with no destination, nothing pending and outside any
// handler.
TEST(FailureState, ProgramStartClearsTheErrorState) {
  FakeRun run;
  run.StartUp();
  EXPECT_EQ(StateOf(run.runtime().errors), std::make_tuple(ErrorDestination::kNone, 0, false));
  EXPECT_EQ(hexscrib::PendingErrorCode(run.runtime()), 0);
}

TEST(FailureState, MovesThroughDeliveryDestinationChangesAndResume) {
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  run.StartUp();

  hexscrib::SetErrorDestination(rt, ErrorDestination::kProbeHandler);
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kProbeHandler, 0, false));

  // Delivery: the code is pending, inside-handler is set, the destination stays.
  try {
    hexscrib::RaiseFailure(rt, 64);
    ADD_FAILURE() << "RaiseFailure returned";
  } catch (const hexscrib::DeliveredFailure& delivered) {
    EXPECT_EQ(delivered.destination, ErrorDestination::kProbeHandler);
  }
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kProbeHandler, 64, true));
  EXPECT_EQ(hexscrib::PendingErrorCode(rt), 64);

  // A new destination changes nothing else.
  hexscrib::SetErrorDestination(rt, ErrorDestination::kNone);
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kNone, 64, true));
  hexscrib::SetErrorDestination(rt, ErrorDestination::kErrorReport);
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kErrorReport, 64, true));

  // ResumeAt clears the failure and keeps the destination.
  hexscrib::ResumeAt(rt);
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kErrorReport, 0, false));

  // After the resume the next failure is delivered again; 255 is the highest
  // code that can be.
  try {
    hexscrib::RaiseFailure(rt, 255);
    ADD_FAILURE() << "RaiseFailure returned";
  } catch (const hexscrib::DeliveredFailure& delivered) {
    EXPECT_EQ(delivered.destination, ErrorDestination::kErrorReport);
  }
  EXPECT_EQ(StateOf(rt.errors), std::make_tuple(ErrorDestination::kErrorReport, 255, true));
  EXPECT_EQ(run.fake().standard_output(), "");
}

// While the end routine closes channels, no code is pending and
// inside-handler is set, whatever was pending before.
TEST(FailureState, EndRoutineClearsTheCodeAndSetsInsideHandler) {
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  FakeDos& fake = run.fake();
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  // The calls on A.DBG, each with the error state right after it.
  std::vector<std::pair<FakeCall, hexscrib::ErrorState>> on_channel;
  fake.SetCallObserver([&](const FakeEvent& event) {
    if (event.name == "C:\\WORK\\A.DBG") on_channel.emplace_back(event.call, rt.errors);
  });
  run.StartUp();
  hexscrib::OpenChannel(rt, "A.DBG", 1, hexscrib::Direction::kWriting);
  hexscrib::SetErrorDestination(rt, ErrorDestination::kErrorReport);
  try {
    hexscrib::RaiseFailure(rt, 53);
  } catch (const hexscrib::DeliveredFailure&) {
  }

  EXPECT_EQ(StatusAtEnd(rt, [&] { hexscrib::EndRun(rt); }), 1);

  ASSERT_FALSE(on_channel.empty());
  EXPECT_EQ(on_channel.back().first, FakeCall::kClose);
  EXPECT_EQ(StateOf(on_channel.back().second),
            std::make_tuple(ErrorDestination::kErrorReport, 0, true));
  EXPECT_EQ(fake.open_handles(), 0);
}

// A failure takes the output back to the console: the line after a failed
// step does not go to the channel that the step had selected.
TEST(FailureState, FailureSendsOutputBackToTheConsole) {
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  FakeDos& fake = run.fake();
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  run.StartUp();
  hexscrib::OpenChannel(rt, "OUT.DBG", 2, hexscrib::Direction::kWriting);
  hexscrib::SetErrorDestination(rt, ErrorDestination::kErrorReport);

  hexscrib::SelectOutputChannel(rt, 2);
  try {
    hexscrib::RaiseFailure(rt, 61);
  } catch (const hexscrib::DeliveredFailure&) {
  }
  hexscrib::WriteLine(rt, "after");

  EXPECT_EQ(StatusAtEnd(rt, [&] { hexscrib::EndRun(rt); }), 1);
  EXPECT_EQ(fake.standard_output(), "after\r\n");
  EXPECT_EQ(fake.FileBytes(kOutFile), "");
}

// ---- failures that cannot be delivered ----

struct UndeliverableCase {
  const char* name;
  ErrorDestination destination;
  ErrorCode delivered_first;  // 0: nothing delivered before
  ErrorCode code;
  const char* text;  // empty: any text
};

void PrintTo(const UndeliverableCase& c, std::ostream* os) { *os << c.name; }

class FailureUndeliverable : public testing::TestWithParam<UndeliverableCase> {};

TEST_P(FailureUndeliverable, EndsInTheFatalReport) {
  const UndeliverableCase& c = GetParam();
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  run.StartUp();
  hexscrib::SetErrorDestination(rt, c.destination);
  if (c.delivered_first != 0) {
    try {
      hexscrib::RaiseFailure(rt, c.delivered_first);
    } catch (const hexscrib::DeliveredFailure&) {
    }
  }

  int status = -1;
  try {
    status = StatusAtEnd(rt, [&] { hexscrib::RaiseFailure(rt, c.code); });
  } catch (const hexscrib::DeliveredFailure&) {
    ADD_FAILURE() << "the failure was delivered";
  }

  EXPECT_EQ(status, 1);
  EXPECT_TRUE(IsFatalReport(run.fake().standard_output(), c.text));
  // A redirected console never gets the closing prompt.
  EXPECT_EQ(run.fake().keys_waited(), 0);
  EXPECT_TRUE(run.fake().restored());
}

INSTANTIATE_TEST_SUITE_P(
    NoDestinationCanTakeIt, FailureUndeliverable,
    testing::Values(
        UndeliverableCase{"NoDestination", ErrorDestination::kNone, 0, 61, "Disk full"},
        UndeliverableCase{"InsideTheErrorReport", ErrorDestination::kErrorReport, 53, 70,
                          "Permission denied"},
        UndeliverableCase{"InsideTheProbeHandler", ErrorDestination::kProbeHandler, 53, 76,
                          "Path not found"},
        UndeliverableCase{"CodeOf256", ErrorDestination::kErrorReport, 0, 256, ""},
        UndeliverableCase{"LargeCode", ErrorDestination::kProbeHandler, 0, 1000, ""}),
    [](const testing::TestParamInfo<UndeliverableCase>& info) {
      return std::string(info.param.name);
    });

// The report goes out through character output, not through the writes to
// the standard output that console lines use: refusing those writes, or
// routing console lines to the screen, does not touch it.
TEST(FailureFatalReport, IsWrittenThroughCharacterOutput) {
  FakeRun redirected;
  redirected.fake().AddFault({.call = FakeCall::kWrite, .name_part = "STDOUT", .repeat = true,
                              .status = Status::Refused(dos::syserr::kWriteFault)});
  redirected.StartUp();
  hexscrib::Runtime& redirected_rt = redirected.runtime();
  EXPECT_EQ(StatusAtEnd(redirected_rt, [&] { hexscrib::RaiseFailure(redirected_rt, 61); }), 1);
  EXPECT_TRUE(IsFatalReport(redirected.fake().standard_output(), "Disk full"));

  FakeRun screen;
  screen.fake().SetConsole(false, true);
  screen.StartUp();
  hexscrib::Runtime& screen_rt = screen.runtime();
  EXPECT_EQ(StatusAtEnd(screen_rt, [&] { hexscrib::RaiseFailure(screen_rt, 71); }), 1);
  EXPECT_TRUE(IsFatalReport(screen.fake().standard_output(), "Disk not ready"));
  EXPECT_EQ(screen.fake().screen(), "");
}

// The smallest run that must prompt: a failure with no destination, both
// standard handles on the console. The report's code stays pending, so the
// end routine shows the prompt and waits for one key.
TEST(FailureFatalReport, IsFollowedByThePromptOnAConsole) {
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  run.fake().SetConsole(true, true);
  run.StartUp();

  EXPECT_EQ(StatusAtEnd(rt, [&] { hexscrib::RaiseFailure(rt, 61); }), 1);

  const std::string& output = run.fake().standard_output();
  ASSERT_GE(output.size(), kClosingPrompt.size());
  EXPECT_EQ(output.substr(output.size() - kClosingPrompt.size()), kClosingPrompt);
  EXPECT_EQ(run.fake().keys_waited(), 1);
}

struct FatalTextCase {
  ErrorCode code;
  const char* text;
};

void PrintTo(const FatalTextCase& c, std::ostream* os) { *os << c.code; }

class FailureFatalReportText : public testing::TestWithParam<FatalTextCase> {};

TEST_P(FailureFatalReportText, GivesTheTextOfEveryCode) {
  EXPECT_EQ(hexscrib::FatalReportText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, FailureFatalReportText,
    testing::Values(FatalTextCase{5, "Illegal function call"}, FatalTextCase{6, "Overflow"},
                    FatalTextCase{7, "Out of memory"}, FatalTextCase{14, "Out of string space"},
                    FatalTextCase{24, "Device timeout"}, FatalTextCase{25, "Device fault"},
                    FatalTextCase{27, "Out of paper"}, FatalTextCase{52, "Bad file name or number"},
                    FatalTextCase{53, "File not found"}, FatalTextCase{54, "Bad file mode"},
                    FatalTextCase{55, "File already open"}, FatalTextCase{57, "Device I/O error"},
                    FatalTextCase{61, "Disk full"}, FatalTextCase{62, "Input past end of file"},
                    FatalTextCase{63, "Bad record number"}, FatalTextCase{64, "Bad file name"},
                    FatalTextCase{67, "Too many files"}, FatalTextCase{68, "Device unavailable"},
                    FatalTextCase{70, "Permission denied"}, FatalTextCase{71, "Disk not ready"},
                    FatalTextCase{72, "Disk-media error"},
                    FatalTextCase{75, "Path/File access error"},
                    FatalTextCase{76, "Path not found"}),
    [](const testing::TestParamInfo<FatalTextCase>& info) {
      return "Code" + std::to_string(info.param.code);
    });

// ---- the end routine after a fatal report ----

// The first channel's last block finds the disk full: the fatal report, and
// the channel behind it is still written out and closed.
TEST(FailureEndRoutine, FullDiskAtTheLastFlushStillClosesTheOtherChannels) {
  FakeRun run;
  hexscrib::Runtime& rt = run.runtime();
  FakeDos& fake = run.fake();
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  run.StartUp();
  hexscrib::OpenChannel(rt, "A.DBG", 1, hexscrib::Direction::kWriting);
  hexscrib::OpenChannel(rt, "B.DBG", 2, hexscrib::Direction::kWriting);
  hexscrib::SelectOutputChannel(rt, 1);
  hexscrib::WriteLine(rt, "first channel");
  hexscrib::SelectOutputChannel(rt, 2);
  hexscrib::WriteLine(rt, "second channel");
  // Skip the zero-length write that cuts A.DBG; its block is taken short.
  fake.AddFault({.call = FakeCall::kWrite, .name_part = "A.DBG", .skip = 1, .take_bytes = 5});

  EXPECT_EQ(StatusAtEnd(rt, [&] { hexscrib::EndRun(rt); }), 1);

  EXPECT_TRUE(IsFatalReport(fake.standard_output(), "Disk full"));
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\A.DBG"), "first");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\B.DBG"), "second channel\r\n");
  EXPECT_EQ(fake.open_handles(), 0);
}

// InFile cannot be closed: the fatal report, and OutFile still receives the
// bytes waiting in its buffer.
TEST(FailureEndRoutine, FailedCloseOfInFileStillWritesOutFile) {
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile(kInFile, "Hello\r\n");
  fake.AddFault({.call = FakeCall::kClose, .name_part = "IN.TXT",
                 .status = Status::Critical(dos::crit::kNotReady, false)});

  EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 1);

  const std::string& output = fake.standard_output();
  const std::string completed = "IN.TXT converted to OUT.DBG\r\n";
  const size_t report = output.find(completed);
  ASSERT_NE(report, std::string::npos);
  EXPECT_TRUE(
      IsFatalReport(std::string_view(output).substr(report + completed.size()), "Disk not ready"));
  EXPECT_EQ(fake.FileBytes(kOutFile), kHelloScript);
  EXPECT_EQ(fake.open_handles(), 0);
}

// The disk fills up at OutFile's last block, in the end routine: "Disk
// full" after the completion report; OutFile keeps what the disk took.
TEST(FailureEndRoutine, FullDiskAtTheLastBlockGivesDiskFull) {
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile(kInFile, "Hello\r\n");
  fake.SetFileSizeLimit(30);

  EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 1);

  const std::string& output = fake.standard_output();
  const std::string completed = "IN.TXT converted to OUT.DBG\r\n";
  const size_t report = output.find(completed);
  ASSERT_NE(report, std::string::npos);
  EXPECT_TRUE(
      IsFatalReport(std::string_view(output).substr(report + completed.size()), "Disk full"));
  EXPECT_EQ(fake.FileBytes(kOutFile), kHelloScript.substr(0, 30));
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.keys_waited(), 0);
}

// ---- the closing prompt ----

enum class Ending : uint8_t { kFatalAtLastBlock, kFatalInsideReport, kFailure, kCompleted };

struct PromptCase {
  const char* name;
  bool stdin_console;
  bool stdout_console;
  Ending ending;
  bool prompt;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class FailureClosingPrompt : public testing::TestWithParam<PromptCase> {};

// Only a fatal report leads to the prompt, and only when both the standard
// input and the standard output are the console.
TEST_P(FailureClosingPrompt, AppearsOnlyAfterAFatalReportOnAConsole) {
  const PromptCase& c = GetParam();
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  fake.SetConsole(c.stdin_console, c.stdout_console);
  if (c.ending != Ending::kFailure) fake.AddFile(kInFile, "Hello\r\n");
  if (c.ending == Ending::kFatalAtLastBlock) fake.SetFileSizeLimit(30);
  if (c.ending == Ending::kFatalInsideReport) {
    // A refused OutFile, then a close that fails in the end routine.
    fake.AddFault({.call = FakeCall::kCreate, .name_part = "OUT.DBG",
                   .status = Status::Critical(dos::crit::kWriteProtected, false)});
    fake.AddFault({.call = FakeCall::kClose, .name_part = "IN.TXT",
                   .status = Status::Critical(dos::crit::kNotReady, false)});
  }

  const int status = hexscrib::RunProgram(fake, {"in.txt", "out.dbg"});

  const std::string& output = fake.standard_output();
  const bool ends_with_prompt = output.ends_with(kClosingPrompt);
  EXPECT_EQ(ends_with_prompt, c.prompt);
  EXPECT_EQ(output.find("Hit any key"), c.prompt ? output.size() - kClosingPrompt.size() + 2
                                                 : std::string::npos);
  EXPECT_EQ(fake.keys_waited(), c.prompt ? 1 : 0);
  EXPECT_EQ(status, c.ending == Ending::kCompleted ? 0 : 1);
  if (c.stdout_console && c.ending != Ending::kFailure && c.ending != Ending::kCompleted) {
    // On the screen route the standard output holds only character output.
    EXPECT_TRUE(IsFatalReport(
        std::string_view(output).substr(
            0, output.size() - (ends_with_prompt ? kClosingPrompt.size() : 0)),
        ""));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, FailureClosingPrompt,
    testing::Values(
        PromptCase{"FatalAtLastBlockBothConsoles", true, true, Ending::kFatalAtLastBlock, true},
        PromptCase{"FatalAtLastBlockInputRedirected", false, true, Ending::kFatalAtLastBlock,
                   false},
        PromptCase{"FatalAtLastBlockOutputRedirected", true, false, Ending::kFatalAtLastBlock,
                   false},
        PromptCase{"FatalAtLastBlockBothRedirected", false, false, Ending::kFatalAtLastBlock,
                   false},
        PromptCase{"FatalAfterErrorReportBothConsoles", true, true, Ending::kFatalInsideReport,
                   true},
        PromptCase{"NormalFailureBothConsoles", true, true, Ending::kFailure, false},
        PromptCase{"CompletedBothConsoles", true, true, Ending::kCompleted, false}),
    [](const testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// ---- critical errors and refused transfers ----

struct CriticalCase {
  const char* name;
  uint16_t extended;
  uint16_t code;
  bool character_device;
  ErrorCode expected;
  int disk_resets;
};

void PrintTo(const CriticalCase& c, std::ostream* os) { *os << c.name; }

class FailureCriticalErrorCode : public testing::TestWithParam<CriticalCase> {};

TEST_P(FailureCriticalErrorCode, FollowsTheFixedOrder) {
  const CriticalCase& c = GetParam();
  FakeRun run;
  run.StartUp();
  run.fake().SetExtendedError(c.extended);

  const Status critical = Status::Critical(c.code, c.character_device);
  EXPECT_EQ(hexscrib::CriticalErrorCode(run.runtime(), critical), c.expected);
  EXPECT_EQ(run.fake().disk_resets(), c.disk_resets);
}

INSTANTIATE_TEST_SUITE_P(
    Order, FailureCriticalErrorCode,
    testing::Values(
        // A sharing or lock violation comes first, whatever the code.
        CriticalCase{"SharingBeforeNotReady", 0x20, 0x02, false, 70, 0},
        CriticalCase{"LockBeforeWriteFault", 0x21, 0x0A, true, 70, 0},
        CriticalCase{"SharingBeforeWriteProtect", 0x20, 0x00, false, 70, 0},
        CriticalCase{"SharingBeforeUnknownUnit", 0x21, 0x01, false, 70, 0},
        // Write-protected disk: 70, with the disk buffers reset.
        CriticalCase{"WriteProtectedDisk", 0, 0x00, false, 70, 1},
        CriticalCase{"WriteProtectedOnDevice", 0, 0x00, true, 70, 1},
        CriticalCase{"UnknownUnitDisk", 0, 0x01, false, 68, 0},
        CriticalCase{"UnknownUnitDevice", 0, 0x01, true, 68, 0},
        CriticalCase{"OutOfPaper", 0, 0x09, true, 27, 0},
        CriticalCase{"OutOfPaperOnDisk", 0, 0x09, false, 27, 0},
        CriticalCase{"WriteFaultDisk", 0, 0x0A, false, 25, 0},
        CriticalCase{"WriteFaultDevice", 0, 0x0A, true, 25, 0},
        // A character device: not ready is a timeout, anything else 57.
        CriticalCase{"DeviceNotReady", 0, 0x02, true, 24, 0},
        CriticalCase{"DeviceUnknownMedia", 0, 0x07, true, 57, 0},
        CriticalCase{"DeviceReadFault", 0, 0x0B, true, 57, 0},
        // A disk: not ready 71, unknown media 72, anything else 57.
        CriticalCase{"DiskNotReady", 0, 0x02, false, 71, 0},
        CriticalCase{"DiskNotReadyOtherExtendedError", 0x05, 0x02, false, 71, 0},
        CriticalCase{"DiskUnknownMedia", 0, 0x07, false, 72, 0},
        CriticalCase{"DiskReadFault", 0, 0x0B, false, 57, 0},
        CriticalCase{"DiskGeneralFailure", 0, 0x0C, false, 57, 0}),
    [](const testing::TestParamInfo<CriticalCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  uint8_t version;
  uint16_t extended;
  bool character_device;
  ErrorCode expected;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class FailureRefusedTransferCode : public testing::TestWithParam<RefusedCase> {};

TEST_P(FailureRefusedTransferCode, DependsOnDeviceAndExtendedError) {
  const RefusedCase& c = GetParam();
  FakeRun run;
  run.fake().SetVersion(c.version);
  run.StartUp();
  run.fake().SetExtendedError(c.extended);

  EXPECT_EQ(hexscrib::RefusedTransferCode(run.runtime(), c.character_device), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FailureRefusedTransferCode,
    testing::Values(RefusedCase{"DeviceEvenWithSharingViolation", 5, 0x20, true, 57},
                    RefusedCase{"DeviceOtherError", 5, 0x05, true, 57},
                    RefusedCase{"DiskSharingViolation", 5, 0x20, false, 70},
                    RefusedCase{"DiskLockViolation", 3, 0x21, false, 70},
                    RefusedCase{"DiskAccessDenied", 5, 0x05, false, 75},
                    RefusedCase{"DiskNoExtendedError", 5, 0x00, false, 75},
                    RefusedCase{"VersionTwoIgnoresSharing", 2, 0x20, false, 75},
                    RefusedCase{"VersionTwoIgnoresLock", 2, 0x21, false, 75}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A refused read of InFile in a real run: a lock violation is "Access
// denied.", which a system before version 3 cannot report.
TEST(FailureRefusedRead, LockViolationOnInFileIsAccessDeniedFromVersionThree) {
  for (const uint8_t version : {uint8_t{5}, uint8_t{2}}) {
    SCOPED_TRACE(testing::Message() << "version " << int{version});
    FakeDos fake;
    fake.SetVersion(version);
    fake.SetCurrentDirectory("WORK");
    fake.AddFile(kInFile, "Hello\r\n");
    fake.AddFault({.call = FakeCall::kRead, .name_part = "IN.TXT",
                   .status = Status::Refused(dos::syserr::kAccessDenied),
                   .extended_error = dos::exterr::kLockViolation});

    EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 1);
    EXPECT_EQ(fake.standard_output(), (version >= 3 ? "Access denied.\r\n" : "") + kUsageScreen);
  }
}

// ---- a full disk while the script is written ----

// The second block is taken only in part: "Disk too full."; OutFile holds
// the first block and the accepted part of the second; its channel was
// closed before the report began and is not touched again.
TEST(FailureShortWrite, DiskFillingDuringConversionKeepsWhatReachedTheDisk) {
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile(kInFile, std::string(320, 'A') + "\r\n");
  fake.SetFileSizeLimit(700);

  EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 1);

  // Rows 0 to 17 are echoed; row 18 holds the 1025th byte of the script.
  const std::string echoed = testing_support::RowsOfA(18);
  EXPECT_EQ(fake.standard_output(), echoed + "Disk too full.\r\n" + kUsageScreen);
  EXPECT_EQ(fake.FileBytes(kOutFile), testing_support::RowsOfA(13).substr(0, 700));

  std::vector<FakeEvent> on_out_file;
  for (const FakeEvent& event : fake.calls()) {
    if (event.name == kOutFile) on_out_file.push_back(event);
  }
  ASSERT_FALSE(on_out_file.empty());
  EXPECT_EQ(on_out_file.back().call, FakeCall::kClose);
  for (const FakeEvent& event : on_out_file) {
    EXPECT_LE(event.standard_output_before, echoed.size())
        << "call " << static_cast<int>(event.call) << " after the report began";
    EXPECT_NE(event.call, FakeCall::kSeek);
  }
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.keys_waited(), 0);
}

}  // namespace
