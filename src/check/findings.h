// The findings of both generations of DEBUG as the report gives them: each
// one once, marked with the generations it holds for, and a run of the same
// finding on consecutive lines (the rows past FFFF of a long file, say) as
// one entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// Takes the findings as ReplayBothGenerations gives them, and hands on each
// entry of the report as soon as its run has ended; it holds no more than
// the findings of one line and one run.
class FindingMerger {
 public:
  explicit FindingMerger(std::function<void(const ReportedFinding&)> report) : report_(std::move(report)) {}

  void Add(Generation generation, const Finding& finding);
  // Hands on what is still held, after the last finding.
  void Finish();

 private:
  void MatchGatheredLine();
  void Join(ReportedFinding finding);

  std::function<void(const ReportedFinding&)> report_;
  // The findings of the line being gathered, for each generation.
  std::vector<Finding> older_;
  std::vector<Finding> newer_;
  std::optional<ReportedFinding> run_;
};

}  // namespace check
