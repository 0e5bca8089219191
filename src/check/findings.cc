// Merges the two generations' findings line by line, then joins runs.
#include "check/findings.h"

#include <algorithm>

namespace check {
namespace {

ReportedFinding ReportedFrom(const Finding& finding, bool older, bool newer) {
  return {finding, older, newer, finding.last_line, 0, finding.subject};
}

// Both lists are in the order of the lines. Findings of the same line are
// matched with each other; a finding the other generation lacks stays on its
// own.
std::vector<ReportedFinding> MatchGenerations(const std::vector<Finding>& older, const std::vector<Finding>& newer) {
  std::vector<ReportedFinding> merged;
  size_t i = 0;
  size_t j = 0;
  while (i < older.size() || j < newer.size()) {
    const uint32_t line = std::min(i < older.size() ? older[i].first_line : UINT32_MAX,
                                   j < newer.size() ? newer[j].first_line : UINT32_MAX);
    const size_t older_end = i;
    size_t newer_end = j;
    size_t k = older_end;
    while (k < older.size() && older[k].first_line == line) ++k;
    while (newer_end < newer.size() && newer[newer_end].first_line == line) ++newer_end;
    std::vector<bool> newer_matched(newer_end - j, false);
    for (; i < k; ++i) {
      bool in_newer = false;
      for (size_t n = j; n < newer_end && !in_newer; ++n) {
        if (!newer_matched[n - j] && newer[n] == older[i]) {
          newer_matched[n - j] = true;
          in_newer = true;
        }
      }
      merged.push_back(ReportedFrom(older[i], true, in_newer));
    }
    for (size_t n = j; n < newer_end; ++n) {
      if (!newer_matched[n - j]) merged.push_back(ReportedFrom(newer[n], false, true));
    }
    j = newer_end;
  }
  return merged;
}

bool Continues(const ReportedFinding& run, const ReportedFinding& next) {
  return next.finding.kind == run.finding.kind && next.older == run.older && next.newer == run.newer &&
         next.finding.first_line == run.last_line + 1 && next.finding.kind != FindingKind::kNoQuit &&
         next.finding.kind != FindingKind::kNoWrite;
}

}  // namespace

std::vector<ReportedFinding> MergeFindings(const DebugRuns& runs) {
  std::vector<ReportedFinding> grouped;
  for (ReportedFinding& finding : MatchGenerations(runs.older.findings, runs.newer.findings)) {
    if (!grouped.empty() && Continues(grouped.back(), finding)) {
      grouped.back().last_line = finding.finding.last_line;
      grouped.back().last_subject = finding.finding.subject;
      ++grouped.back().followers;
    } else {
      grouped.push_back(std::move(finding));
    }
  }
  return grouped;
}

}  // namespace check
