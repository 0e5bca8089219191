#include "channels/failure.h"

#include <cstring>
#include <string>
#include <string_view>

#include "channels/console.h"
#include "channels/end_run.h"
#include "channels/output.h"

namespace hexscrib {

ErrorState error_state;

namespace {

// Every source file that can raise a failure, numbered for the fatal report's
// address. New files go at the end so that old numbers keep their meaning.
constexpr const char* kSourceFiles[] = {
    "run_driver.cc", "command_line.cc", "error_report.cc", "source_lines.cc", "rows.cc",
    "trailer.cc",    "text.cc",         "channel.cc",      "opening.cc",      "output.cc",
    "console.cc",    "end_run.cc",      "failure.cc",
};

std::string FourHexDigits(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

[[noreturn]] void ShowFatalReport(ErrorCode code, std::source_location where) {
  std::string report = "\r\n";
  report += FatalReportText(code);
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += "HEXSCRIB";
  report += " at address ";
  report += FourHexDigits(SourceFileNumber(where.file_name()));
  report += ":";
  report += FourHexDigits(static_cast<uint16_t>(where.line()));
  report += "\r\n";
  WriteCharacterOutput(report);
  SetExitStatus(ExitStatus::kFailed);
  FinishRun();
}

}  // namespace

uint16_t SourceFileNumber(const char* file_name) {
  const char* slash = std::strrchr(file_name, '/');
  const std::string_view base = slash != nullptr ? slash + 1 : file_name;
  uint16_t number = 1;
  for (const char* known : kSourceFiles) {
    if (base == known) return number;
    ++number;
  }
  return 0;
}

void SetErrorDestination(ErrorDestination destination) { error_state.destination = destination; }

void RaiseFailure(ErrorCode code, std::source_location where) {
  SelectConsoleOutput();
  DropChannelBeingClosed();
  if (code < 256 && error_state.destination != ErrorDestination::kNone &&
      !error_state.inside_handler) {
    error_state.pending = code;
    error_state.inside_handler = true;
    throw DeliveredFailure{error_state.destination};
  }
  // The code stays pending through the end routine, which then shows the
  // closing prompt.
  error_state.pending = code;
  ShowFatalReport(code, where);
}

void ResumeAt() {
  error_state.pending = err::kNone;
  error_state.inside_handler = false;
}

ErrorCode PendingErrorCode() { return error_state.pending; }

ErrorCode CriticalErrorCode(const dos::Status& status) {
  const uint16_t extended = dos::Dos().ExtendedError();
  if (extended == dos::exterr::kSharingViolation || extended == dos::exterr::kLockViolation) {
    return err::kPermissionDenied;
  }
  switch (status.code) {
    case dos::crit::kWriteProtected:
      dos::Dos().ResetDisks();
      return err::kPermissionDenied;
    case dos::crit::kUnknownUnit:
      return err::kDeviceUnavailable;
    case dos::crit::kOutOfPaper:
      return err::kOutOfPaper;
    case dos::crit::kWriteFault:
      return err::kDeviceFault;
    default:
      break;
  }
  if (status.character_device) {
    return status.code == dos::crit::kNotReady ? err::kDeviceTimeout : err::kDeviceIoError;
  }
  if (status.code == dos::crit::kNotReady) return err::kDiskNotReady;
  if (status.code == dos::crit::kUnknownMedia) return err::kDiskMediaError;
  return err::kDeviceIoError;
}

ErrorCode RefusedTransferCode(bool character_device) {
  if (character_device) return err::kDeviceIoError;
  if (dos::Dos().MajorVersion() < 3) return err::kPathFileAccessError;
  const uint16_t extended = dos::Dos().ExtendedError();
  if (extended == dos::exterr::kSharingViolation || extended == dos::exterr::kLockViolation) {
    return err::kPermissionDenied;
  }
  return err::kPathFileAccessError;
}

void RaiseTransferFailure(const dos::Status& status, bool character_device,
                          std::source_location where) {
  switch (status.kind) {
    case dos::Status::Kind::kBreak:
      ActOnBreak();
    case dos::Status::Kind::kCritical:
      RaiseFailure(CriticalErrorCode(status), where);
    default:
      RaiseFailure(RefusedTransferCode(character_device), where);
  }
}

}  // namespace hexscrib
