// What the user sees when a run fails: the one message line that belongs to
// the failure (naming InFile or OutFile by the file that was being opened),
// then the usage screen, with exit status 1 and never a question to answer.
// Each failure is made the way it really arises, through the fake DOS layer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "channels/end_run.h"
#include "channels/error_codes.h"
#include "channels/failure.h"
#include "dos/testing/fake_dos.h"
#include "front/error_report.h"
#include "front/run_driver.h"
#include "support/script_text.h"
#include "support/test_program.h"

namespace {

using dos::FakeCall;
using dos::FakeDos;
using dos::FakeEvent;
using dos::FakeFault;
using dos::Status;
using hexscrib::ErrorCode;
using testing_support::FakeRun;
using testing_support::IsFatalReport;
using testing_support::RowsOfA;
using testing_support::StatusAtEnd;

constexpr char kInFile[] = "C:\\WORK\\IN.TXT";
constexpr char kOutFile[] = "C:\\WORK\\OUT.DBG";

const std::string kUsageScreen = testing_support::UsageScreenBytes();

// Twenty full rows of 56 bytes: the script passes 512 and 1024 bytes while
// the rows are still being written, so blocks reach the disk mid-run.
const std::string kLongInFile = std::string(320, 'A') + "\r\n";

// A whole run as RunProgram makes it, over a fake whose current directory is
// WORK, noting the ErrorCode pending when the standard output is first
// written with a failure being handled.
class WatchedRun {
 public:
  WatchedRun() {
    fake().SetCurrentDirectory("WORK");
    fake().SetCallObserver([this](const FakeEvent& event) {
      if (event.call == FakeCall::kWrite && event.name == "STDOUT" && reported_code_ == 0) {
        reported_code_ = hexscrib::PendingErrorCode(run_.runtime());
      }
    });
  }

  FakeDos& fake() { return run_.fake(); }
  hexscrib::TextStorage& texts() { return run_.texts(); }

  int Run(const std::vector<std::string>& arguments) {
    return hexscrib::RunProgram(run_.program(), arguments);
  }

  ErrorCode reported_code() const { return reported_code_; }
  std::vector<FakeEvent> creates() { return fake().CallsOf(FakeCall::kCreate); }
  std::vector<FakeEvent> writing_opens() {
    std::vector<FakeEvent> opens = fake().CallsOf(FakeCall::kOpen);
    std::erase_if(opens, [](const FakeEvent& open) { return open.access != dos::Access::kWrite; });
    return opens;
  }

 private:
  FakeRun run_;
  ErrorCode reported_code_ = 0;
};

// The names and FileRole as the run driver has set them when the step under
// test comes.
void SetRunNames(hexscrib::RunState& run, std::string_view file_role) {
  run.in_file.Assign("IN.TXT");
  run.out_file.Assign("OUT.DBG");
  run.file_role.Assign(file_role);
}

void ShortInFile(FakeDos& fake) { fake.AddFile(kInFile, "Hello\r\n"); }
void LongInFile(FakeDos& fake) { fake.AddFile(kInFile, kLongInFile); }

// ---- the message table, failures made as they really arise ----

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<void(FakeDos&)> arrange;
  ErrorCode code;              // the failure the report must be handling
  std::string console_before;  // echoed rows written before the failure
  std::string message_line;    // with its line end; empty for no line
  int disk_resets = 0;
};

std::vector<FailureCase> MessageCases() {
  const std::vector<std::string> plain = {"in.txt", "out.dbg"};
  return {
      // InFile fails while FileRole is "One".
      {"InFileMissing", plain, [](FakeDos&) {}, 53, "", "IN.TXT not found.\r\n"},
      {"InFileBadCharacter", {"in+.txt", "out.dbg"}, [](FakeDos&) {}, 64, "",
       "IN+.TXT is a bad file name.\r\n"},
      {"InFileSharingViolation", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         fake.AddFault({.call = FakeCall::kOpen, .name_part = "IN.TXT",
                        .status = Status::Refused(dos::syserr::kAccessDenied),
                        .extended_error = dos::exterr::kSharingViolation});
       },
       70, "", "Access denied.\r\n"},
      {"InFileDriveNotReady", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         fake.AddFault({.call = FakeCall::kOpen, .name_part = "IN.TXT",
                        .status = Status::Critical(dos::crit::kNotReady, false)});
       },
       71, "", "Disk not ready\r\n"},
      {"InFilePathMissing", {"nodir\\in.txt", "out.dbg"}, [](FakeDos&) {}, 76, "",
       "Path not found\r\n"},
      // OutFile fails while FileRole is "Two".
      {"OutFileGoneBeforeReopen", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         // The probe's open and the open for writing pass; the reopen after
         // the create finds no file.
         fake.AddFault({.call = FakeCall::kOpen, .name_part = "OUT.DBG", .skip = 2,
                        .status = Status::Refused(dos::syserr::kFileNotFound),
                        .extended_error = 0x02});
       },
       53, "", "OUT.DBG not found.\r\n"},
      {"OutFileDiskFillsDuringConversion", plain,
       [](FakeDos& fake) {
         LongInFile(fake);
         fake.SetFileSizeLimit(700);
       },
       61, RowsOfA(18), "Disk too full.\r\n"},
      {"OutFileWildcard", {"in.txt", "out*.dbg"}, ShortInFile, 64, "",
       "OUT*.DBG is a bad file name.\r\n"},
      {"OutFileDiskWriteProtected", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         fake.AddFault({.call = FakeCall::kCreate, .name_part = "OUT.DBG",
                        .status = Status::Critical(dos::crit::kWriteProtected, false)});
       },
       70, "", "Access denied.\r\n", 1},
      {"OutFileDriveNotReadyDuringWrite", plain,
       [](FakeDos& fake) {
         LongInFile(fake);
         // Skip the zero-length write that cuts the file; fail the first block.
         fake.AddFault({.call = FakeCall::kWrite, .name_part = "OUT.DBG", .skip = 1,
                        .status = Status::Critical(dos::crit::kNotReady, false)});
       },
       71, RowsOfA(9), "Disk not ready\r\n"},
      {"OutFilePathMissing", {"in.txt", "nodir\\out.dbg"}, ShortInFile, 76, "",
       "Path not found\r\n"},
  };
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ErrorReportMessage : public testing::TestWithParam<FailureCase> {};

TEST_P(ErrorReportMessage, ShowsTheLineForTheFailureThenTheUsageScreen) {
  const FailureCase& c = GetParam();
  WatchedRun run;
  FakeDos& fake = run.fake();
  fake.AddDirectory("C:\\WORK");
  c.arrange(fake);

  const int status = run.Run(c.arguments);

  EXPECT_EQ(run.reported_code(), c.code);
  EXPECT_EQ(fake.standard_output(), c.console_before + c.message_line + kUsageScreen);
  EXPECT_EQ(status, 1);
  // No question is ever put to the user, and nothing is left open.
  EXPECT_EQ(fake.keys_waited(), 0);
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.disk_resets(), c.disk_resets);
}

INSTANTIATE_TEST_SUITE_P(FailuresAsTheyArise, ErrorReportMessage, testing::ValuesIn(MessageCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A failed InFile name never gets as far as OutFile.
TEST(ErrorReportMessage, BadInFileNameLeavesOutFileUncreated) {
  WatchedRun run;
  EXPECT_EQ(run.Run({"in+.txt", "out.dbg"}), 1);
  EXPECT_TRUE(run.creates().empty());
  EXPECT_TRUE(run.writing_opens().empty());
  EXPECT_FALSE(run.fake().HasFile(kOutFile));
}

// ---- codes without a row: the usage screen alone ----

std::vector<FailureCase> UsageOnlyCases() {
  const std::vector<std::string> plain = {"in.txt", "out.dbg"};
  return {
      {"InFileIsADirectory", plain, [](FakeDos& fake) { fake.AddDirectory(kInFile); }, 75, "", ""},
      {"DirectoryFullOnCreate", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         fake.AddFault({.call = FakeCall::kCreate, .name_part = "OUT.DBG",
                        .status = Status::Refused(dos::syserr::kAccessDenied),
                        .extended_error = dos::exterr::kCannotMake});
       },
       67, "", ""},
      {"InFileOnMissingDrive", {"d:in.txt", "out.dbg"}, [](FakeDos&) {}, 68, "", ""},
      {"ReadFaultOnInFile", plain,
       [](FakeDos& fake) {
         ShortInFile(fake);
         fake.AddFault({.call = FakeCall::kRead, .name_part = "IN.TXT",
                        .status = Status::Critical(dos::crit::kReadFault, false)});
       },
       57, "", ""},
      {"SourceLineTooLong", plain,
       [](FakeDos& fake) { fake.AddFile(kInFile, std::string(40000, 'A')); }, 5, "", ""},
  };
}

class ErrorReportUsageOnly : public testing::TestWithParam<FailureCase> {};

TEST_P(ErrorReportUsageOnly, ShowsNoMessageLine) {
  const FailureCase& c = GetParam();
  WatchedRun run;
  FakeDos& fake = run.fake();
  fake.AddDirectory("C:\\WORK");
  c.arrange(fake);

  const int status = run.Run(c.arguments);

  EXPECT_EQ(run.reported_code(), c.code);
  EXPECT_EQ(fake.standard_output(), kUsageScreen);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fake.keys_waited(), 0);
  EXPECT_EQ(fake.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FailuresAsTheyArise, ErrorReportUsageOnly,
                         testing::ValuesIn(UsageOnlyCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A line that the text storage cannot hold: 14, and no message line.
TEST(ErrorReportUsageOnlyStorage, ExhaustedTextStorageShowsNoMessageLine) {
  WatchedRun run;
  EXPECT_EQ(run.texts().used(), 0u);
  run.texts().SetCapacity(2048);
  run.fake().AddFile(kInFile, std::string(4000, 'A') + "\r\n");

  const int status = run.Run({"in.txt", "out.dbg"});

  EXPECT_EQ(run.reported_code(), hexscrib::err::kOutOfStringSpace);
  EXPECT_EQ(run.fake().standard_output(), kUsageScreen);
  EXPECT_EQ(status, 1);
}

// ---- the message table for a delivered code, every FileRole ----

struct DeliveredCase {
  ErrorCode code;
  const char* file_role;
  std::string message_line;
};

void PrintTo(const DeliveredCase& c, std::ostream* os) {
  *os << "code " << c.code << ", FileRole \"" << c.file_role << "\"";
}

std::string PrintDelivered(const testing::TestParamInfo<DeliveredCase>& info) {
  std::string role = info.param.file_role;
  if (role.empty()) role = "Empty";
  if (role == "ONE") role = "UpperCaseOne";
  return "Code" + std::to_string(info.param.code) + "Role" + role;
}

class ErrorReportDelivered : public testing::TestWithParam<DeliveredCase> {};

// The report exactly as the error destination sees a delivered failure; this
// also reaches the pairs no real run can make (a full disk while InFile is
// being opened) and FileRole values the driver never sets.
TEST_P(ErrorReportDelivered, NamesTheFileByFileRole) {
  const DeliveredCase& c = GetParam();
  FakeRun run;
  run.StartUpWithErrorReport();
  SetRunNames(run.program().run, c.file_role);
  try {
    hexscrib::RaiseFailure(run.runtime(), c.code);
  } catch (const hexscrib::DeliveredFailure&) {
  }

  int status = -1;
  try {
    hexscrib::ErrorReport(run.program());
  } catch (const hexscrib::LeavingWithStatus& leaving) {
    status = leaving.status;
  }

  EXPECT_EQ(run.fake().standard_output(), c.message_line + kUsageScreen);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run.fake().keys_waited(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    MessageTable, ErrorReportDelivered,
    testing::Values(DeliveredCase{53, "One", "IN.TXT not found.\r\n"},
                    DeliveredCase{53, "Two", "OUT.DBG not found.\r\n"},
                    DeliveredCase{53, "", ""},
                    DeliveredCase{53, "ONE", ""},
                    DeliveredCase{61, "One", "Disk too full.\r\n"},
                    DeliveredCase{61, "Two", "Disk too full.\r\n"},
                    DeliveredCase{61, "", "Disk too full.\r\n"},
                    DeliveredCase{64, "One", "IN.TXT is a bad file name.\r\n"},
                    DeliveredCase{64, "Two", "OUT.DBG is a bad file name.\r\n"},
                    DeliveredCase{64, "", ""},
                    DeliveredCase{70, "One", "Access denied.\r\n"},
                    DeliveredCase{70, "Two", "Access denied.\r\n"},
                    DeliveredCase{71, "One", "Disk not ready\r\n"},
                    DeliveredCase{71, "Two", "Disk not ready\r\n"},
                    DeliveredCase{76, "One", "Path not found\r\n"},
                    DeliveredCase{76, "Two", "Path not found\r\n"},
                    DeliveredCase{5, "One", ""},
                    DeliveredCase{14, "One", ""},
                    DeliveredCase{57, "Two", ""},
                    DeliveredCase{62, "One", ""},
                    DeliveredCase{67, "Two", ""},
                    DeliveredCase{68, "One", ""},
                    DeliveredCase{72, "Two", ""},
                    DeliveredCase{75, "One", ""},
                    DeliveredCase{255, "Two", ""}),
    PrintDelivered);

// ---- the probe ----

struct ProbeCase {
  const char* name;
  std::function<void(FakeDos&)> arrange;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ErrorReportProbe : public testing::TestWithParam<ProbeCase> {};

// Whatever makes the probe's open fail, it only means "OutFile does not
// exist": nothing is pending, so a later usage-screen entry shows no line
// (a leftover code would name OUT.DBG or the disk).
TEST_P(ErrorReportProbe, FailedProbeLeavesNothingPending) {
  FakeRun run;
  FakeDos& fake = run.fake();
  fake.SetCurrentDirectory("WORK");
  GetParam().arrange(fake);
  run.StartUp();
  SetRunNames(run.program().run, "Two");

  hexscrib::ProbeOutFile(run.program());

  EXPECT_TRUE(run.program().run.probe_answer == "N");
  EXPECT_EQ(hexscrib::PendingErrorCode(run.runtime()), 0);
  EXPECT_FALSE(run.runtime().errors.inside_handler);
  EXPECT_EQ(fake.standard_output(), "");

  int status = -1;
  try {
    hexscrib::ErrorReport(run.program());
  } catch (const hexscrib::LeavingWithStatus& leaving) {
    status = leaving.status;
  }
  EXPECT_EQ(fake.standard_output(), kUsageScreen);
  EXPECT_NE(status, -1);
  EXPECT_EQ(fake.keys_waited(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ProbeFailures, ErrorReportProbe,
    testing::Values(
        ProbeCase{"OutFileMissing", [](FakeDos&) {}},
        ProbeCase{"DriveNotReady",
                  [](FakeDos& fake) {
                    fake.AddFault({.call = FakeCall::kOpen, .name_part = "OUT.DBG",
                                   .status = Status::Critical(dos::crit::kNotReady, false)});
                  }},
        ProbeCase{"SharingViolation",
                  [](FakeDos& fake) {
                    fake.AddFile(kOutFile, "locked");
                    fake.AddFault({.call = FakeCall::kOpen, .name_part = "OUT.DBG",
                                   .status = Status::Refused(dos::syserr::kAccessDenied),
                                   .extended_error = dos::exterr::kSharingViolation});
                  }}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// A drive that is not ready at the probe is silent: the run goes on and
// converts as if OutFile did not exist.
TEST(ErrorReportProbeRun, HardwareErrorAtTheProbeIsSilent) {
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  ShortInFile(fake);
  fake.AddFault({.call = FakeCall::kOpen, .name_part = "OUT.DBG",
                 .status = Status::Critical(dos::crit::kNotReady, false)});

  EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 0);
  EXPECT_EQ(fake.FileBytes(kOutFile),
            "E 100 48 65 6C 6C 6F 0D 0A \r\nNIN.TXT\r\nRCX\r\n7\r\nW\r\nQ\r\n\r\n");
  EXPECT_EQ(fake.standard_output().find("Disk not ready"), std::string::npos);
  EXPECT_EQ(fake.keys_waited(), 0);
}

// An existing OutFile: the refusal line, the usage screen with nothing
// pending, and OutFile untouched.
TEST(ErrorReportProbeRun, ExistingOutFileIsRefusedAndKept) {
  WatchedRun run;
  FakeDos& fake = run.fake();
  ShortInFile(fake);
  fake.AddFile(kOutFile, "old script\r\n");

  EXPECT_EQ(run.Run({"in.txt", "out.dbg"}), 1);
  EXPECT_EQ(fake.standard_output(), "OUT.DBG already exists.\r\n" + kUsageScreen);
  EXPECT_EQ(run.reported_code(), 0);
  EXPECT_TRUE(run.creates().empty());
  EXPECT_TRUE(run.writing_opens().empty());
  EXPECT_EQ(fake.FileBytes(kOutFile), "old script\r\n");
  EXPECT_EQ(fake.open_handles(), 0);
}

// While the probe's answer is acted on there is no error destination: a
// write fault on the refusal line ends in the fatal report, and the opening
// phase is never reached.
TEST(ErrorReportProbeRun, FailureOnTheRefusalLineEndsInTheFatalReport) {
  WatchedRun run;
  FakeDos& fake = run.fake();
  ShortInFile(fake);
  fake.AddFile(kOutFile, "old script\r\n");
  fake.AddFault({.call = FakeCall::kWrite, .name_part = "STDOUT",
                 .status = Status::Critical(dos::crit::kWriteFault, false)});

  EXPECT_EQ(run.Run({"in.txt", "out.dbg"}), 1);
  EXPECT_TRUE(IsFatalReport(fake.standard_output(), "Device fault"));
  EXPECT_TRUE(run.creates().empty());
  EXPECT_TRUE(run.writing_opens().empty());
  EXPECT_EQ(fake.FileBytes(kOutFile), "old script\r\n");
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.keys_waited(), 0);
}

// A failure while the report itself writes (a redirected console on a
// failing disk) is not delivered again: the fatal report follows the lines
// already written, and the rest of the usage screen is not shown.
TEST(ErrorReportFailureInside, WriteErrorDuringTheReportEndsInTheFatalReport) {
  FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddDirectory("C:\\WORK");
  fake.AddFault({.call = FakeCall::kWrite, .name_part = "STDOUT", .skip = 2,
                 .status = Status::Critical(dos::crit::kNotReady, false)});

  EXPECT_EQ(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}), 1);

  const std::string& output = fake.standard_output();
  const std::string written = "IN.TXT not found.\r\n\r\n";
  ASSERT_GE(output.size(), written.size());
  EXPECT_EQ(output.substr(0, written.size()), written);
  EXPECT_TRUE(IsFatalReport(std::string_view(output).substr(written.size()), "Disk not ready"));
  EXPECT_EQ(fake.keys_waited(), 0);
  EXPECT_EQ(fake.open_handles(), 0);
}

}  // namespace
