// The error report and the usage screen.
#include "front/error_report.h"

#include <string_view>

#include "channels/break_check.h"
#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/output.h"
#include "encoder/program_texts.h"

namespace hexscrib {
namespace {

void WriteJoinedLine(Program& program, std::string_view first, std::string_view second) {
  CheckBreak(program.runtime);
  Text line(program.texts, first);
  line.Append(second);
  WriteLine(program.runtime, line.view());
}

// The name of the file that failed, chosen by FileRole as a whole text; one
// test after the other, so at most one of them writes.
void WriteNamedMessage(Program& program, std::string_view message) {
  const RunState& run = program.run;
  CheckBreak(program.runtime);
  if (run.file_role == "One") WriteJoinedLine(program, run.in_file.view(), message);
  CheckBreak(program.runtime);
  if (run.file_role == "Two") WriteJoinedLine(program, run.out_file.view(), message);
}

void WriteMessageLine(Program& program, ErrorCode code) {
  Runtime& runtime = program.runtime;
  CheckBreak(runtime);
  switch (code) {
    case err::kFileNotFound:
      WriteNamedMessage(program, " not found.");
      break;
    case err::kDiskFull:
      WriteLine(runtime, "Disk too full.");
      break;
    case err::kBadFileName:
      WriteNamedMessage(program, " is a bad file name.");
      break;
    case err::kPermissionDenied:
      WriteLine(runtime, "Access denied.");
      break;
    // These two end without a full stop, as users have always seen them.
    case err::kDiskNotReady:
      WriteLine(runtime, "Disk not ready");
      break;
    case err::kPathNotFound:
      WriteLine(runtime, "Path not found");
      break;
    default:
      break;
  }
}

void WriteUsageScreen(Program& program) {
  Runtime& runtime = program.runtime;
  CheckBreak(runtime);
  WriteLine(runtime, "");
  WriteJoinedLine(program, kLogoTop, kUsageTitle);
  WriteJoinedLine(program, kLogoMiddle, kRightsNotice);
  WriteJoinedLine(program, kLogoBottom, kUsagePurpose);
  CheckBreak(runtime);
  WriteLine(runtime, kUsageLine);
  CheckBreak(runtime);
  WriteLine(runtime, "");
}

}  // namespace

void ErrorReport(Program& program) {
  CheckBreak(program.runtime);
  const ErrorCode code = PendingErrorCode(program.runtime);
  WriteMessageLine(program, code);
  WriteUsageScreen(program);
  CheckBreak(program.runtime);
  EndRun(program.runtime);
}

}  // namespace hexscrib
