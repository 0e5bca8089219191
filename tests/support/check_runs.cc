/*
 * Helpers that run the check tool and gather its result in a CheckedFile. ConvertAndCheck makes
 * the script with hexscrib first, while CheckScript takes one written by hand; both split the
 * tool's standard output into lines for AnyLineHolds.
 */
#include "support/check_runs.h"

namespace testing_support {

bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

CheckedFile ConvertAndCheck(const std::string& name, const std::string& bytes) {
  TempDir dir;
  dir.WriteFile(name, bytes);
  CheckedFile checked;
  checked.hexscrib_status = RunHexscribIn(dir.path(), {name, "out.dbg"}).exit_status;
  // The argument was out.dbg, but the script is looked for as OUT.DBG, the spelling hexscrib gives
  // the file.
  checked.check = RunHexscribCheckIn(dir.path(), {"-o", "recreated", "OUT.DBG", name});
  checked.report = SplitLines(checked.check.standard_output);
  checked.recreated_written = dir.Exists("recreated");
  // Read only if it exists, so a missing file and an empty one stay distinguishable.
  if (checked.recreated_written) checked.recreated = dir.ReadFile("recreated");
  return checked;
}

CheckedFile CheckScript(const TempDir& dir, const std::string& script,
                        const std::vector<std::string>& further_arguments) {
  dir.WriteFile("script.dbg", script);
  std::vector<std::string> arguments = {"script.dbg"};
  arguments.insert(arguments.end(), further_arguments.begin(), further_arguments.end());
  CheckedFile checked;
  checked.check = RunHexscribCheckIn(dir.path(), arguments);
  checked.report = SplitLines(checked.check.standard_output);
  return checked;
}

}  // namespace testing_support
