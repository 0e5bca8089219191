// The findings of both generations of DEBUG as the report gives them: each
// one once, marked with the generations it holds for, and a run of the same
// finding on consecutive lines (the rows past FFFF of a long file, say) as
// one entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/debug_model.h"

namespace check {

struct ReportedFinding {
  Finding finding;           // the first of its run
  bool older = false;        // holds for the older DEBUG
  bool newer = false;        // holds for the newer DEBUG
  uint32_t last_line = 0;    // of the run
  uint32_t followers = 0;    // findings after the first in the run
  std::string last_subject;  // of the run's last finding
};

std::vector<ReportedFinding> MergeFindings(const DebugRuns& runs);

}  // namespace check
