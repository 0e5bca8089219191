// One check: the script replayed by both generations of DEBUG, the files they
// leave compared with the original, the report and the verdict.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "check/comparison.h"

namespace check {

struct CheckRequest {
  std::string script_label;  // as the report names it, printable
  std::string_view script;
  std::string original_label;  // printable; empty without an original
  const Original* original = nullptr;
  // Without --text, the start of the original's CR LF form where that
  // differs from the original; null otherwise.
  const FileStart* original_as_dos_text = nullptr;
};

struct CheckResult {
  // Both generations run every line without a finding and leave the same
  // files, and the last one written equals the original when there is one.
  bool passed = false;
  // The bytes of the last file both generations write alike, for -o; when
  // there is none, why.
  std::optional<std::string> recreated;
  std::string no_recreated_reason;
};

// Receives each line of the report, without its line end, as it is made.
using ReportLine = std::function<void(std::string_view line)>;

CheckResult RunCheck(const CheckRequest& request, const ReportLine& report);

}  // namespace check
