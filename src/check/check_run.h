// One check: the script replayed by both generations of DEBUG, the files they
// write compared with the original, the report and the verdict.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace check {

struct CheckRequest {
  std::string script_label;  // as the report names it
  std::string script;
  std::optional<std::string> original_label;
  std::optional<std::string> original;
};

struct CheckResult {
  std::vector<std::string> report;  // lines without their line end
  // Both generations run every line without a finding and write the same
  // files, and the last one equals the original when there is one.
  bool passed = false;
  // The bytes of the last file both generations write alike, for -o; when
  // there is none, why.
  std::optional<std::string> recreated;
  std::string no_recreated_reason;
};

CheckResult RunCheck(const CheckRequest& request);

}  // namespace check
