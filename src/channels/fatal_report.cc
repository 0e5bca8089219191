// The fatal report and the numbering of its address.
#include "channels/fatal_report.h"

#include <cstring>
#include <string>
#include <string_view>

#include "channels/console.h"
#include "channels/hex_text.h"

namespace hexscrib {
namespace {

// Every source file that can raise a failure, numbered for the fatal report's
// address. New files go at the end so that old numbers keep their meaning.
constexpr const char* kSourceFiles[] = {
    "run_driver.cc",    "command_line.cc",  "error_report.cc",   "source_lines.cc",
    "rows.cc",          "trailer.cc",       "text.cc",           "channel.cc",
    "opening.cc",       "output.cc",        "console.cc",        "end_run.cc",
    "failure.cc",       "failure_codes.cc", "channel_input.cc",  "file_names.cc",
    "named_devices.cc", "break_check.cc",   "start_up.cc",       "fatal_report.cc",
};

std::string FourHexDigits(uint16_t value) { return HexText(value, 4); }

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

void ShowFatalReport(Runtime& runtime, const UndeliverableFailure& failure) {
  // The wording is the one DOS users know from the system's own run-time
  // errors, pieces and all; scripts and people look for it as it stands.
  std::string report = "\r\n";
  report += FatalReportText(failure.code);
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += "HEXSCRIB";
  report += " at address ";
  report += FourHexDigits(SourceFileNumber(failure.where.file_name()));
  report += ":";
  report += FourHexDigits(static_cast<uint16_t>(failure.where.line()));
  report += "\r\n";
  WriteCharacterOutput(runtime, report);
}

}  // namespace hexscrib
