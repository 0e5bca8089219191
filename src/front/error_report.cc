#include "front/error_report.h"

#include <string_view>

#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/output.h"
#include "encoder/text.h"
#include "encoder/trailer.h"
#include "front/run_driver.h"

namespace hexscrib {
namespace {

// Three seven-byte pictures in code page 437 half blocks; one under the other
// they form the logo.
constexpr std::string_view kLogoTop = "  \xDC \xDC  ";
constexpr std::string_view kLogoMiddle = "  \xDC\xDC\xDF\xDF ";
constexpr std::string_view kLogoBottom = "   \xDF \xDF ";

constexpr std::string_view kTitle =
    "HEXSCRIB.EXE v1.09[DOS/VDM] converts any ASCII file to a DEBUG script.";
constexpr std::string_view kPurpose = "InFile is re-created if OutFile is passed through DEBUG.EXE.";
constexpr std::string_view kUsage = "  Usage: HEXSCRIB InFile.ASC OutFile.DBG";

void WriteJoinedLine(std::string_view first, std::string_view second) {
  CheckBreak();
  Text line(first);
  line.Append(second);
  WriteLine(line.view());
}

// The name of the file that failed, chosen by FileRole as a whole text; one
// test after the other, so at most one of them writes.
void WriteNamedMessage(std::string_view message) {
  CheckBreak();
  if (run_state.file_role == "One") WriteJoinedLine(run_state.in_file.view(), message);
  CheckBreak();
  if (run_state.file_role == "Two") WriteJoinedLine(run_state.out_file.view(), message);
}

void WriteMessageLine(ErrorCode code) {
  CheckBreak();
  switch (code) {
    case err::kFileNotFound:
      WriteNamedMessage(" not found.");
      break;
    case err::kDiskFull:
      WriteLine("Disk too full.");
      break;
    case err::kBadFileName:
      WriteNamedMessage(" is a bad file name.");
      break;
    case err::kPermissionDenied:
      WriteLine("Access denied.");
      break;
    case err::kDiskNotReady:
      WriteLine("Disk not ready");
      break;
    case err::kPathNotFound:
      WriteLine("Path not found");
      break;
    default:
      break;
  }
}

void WriteUsageScreen() {
  CheckBreak();
  WriteLine("");
  WriteJoinedLine(kLogoTop, kTitle);
  WriteJoinedLine(kLogoMiddle, kRightsNotice);
  WriteJoinedLine(kLogoBottom, kPurpose);
  CheckBreak();
  WriteLine(kUsage);
  CheckBreak();
  WriteLine("");
}

}  // namespace

void ErrorReport() {
  CheckBreak();
  const ErrorCode code = PendingErrorCode();
  WriteMessageLine(code);
  WriteUsageScreen();
  CheckBreak();
  EndRun();
}

}  // namespace hexscrib
