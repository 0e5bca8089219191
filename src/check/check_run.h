// One check: the script replayed by both generations of DEBUG, the files they
// write compared with the original, the report and the verdict.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace check {

struct CheckRequest {
  std::string script_label;  // as the report names it
  std::string_view script;
  std::optional<std::string> original_label;
  std::optional<std::string_view> original;
};

struct CheckResult {
  // Both generations run every line without a finding and write the same
  // files, and the last one equals the original when there is one.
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
