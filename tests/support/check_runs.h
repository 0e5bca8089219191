// Runs of the real hexscrib-check, on scripts the real hexscrib writes or on
// scripts written by hand, and the lines of its report.
#pragma once

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace testing_support {

struct CheckedFile {
  int hexscrib_status = -1;
  BinaryResult check;
  std::vector<std::string> report;  // the lines of the standard output
  bool recreated_written = false;   // by -o
  std::string recreated;
};

// In a fresh directory: writes `bytes` as `name`, runs `hexscrib name out.dbg`
// and then `hexscrib-check -o recreated OUT.DBG name`.
CheckedFile ConvertAndCheck(const std::string& name, const std::string& bytes);

// In `dir`: writes `script` as `script.dbg` and runs hexscrib-check on it,
// with the further arguments after the script's name.
CheckedFile CheckScript(const TempDir& dir, const std::string& script,
                        const std::vector<std::string>& further_arguments = {});

// Whether a line of the report holds `part`.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& part);

}  // namespace testing_support
