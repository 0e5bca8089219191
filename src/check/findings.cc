// Merges the two generations' findings line by line, then joins runs.
#include "check/findings.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace check {
namespace {

ReportedFinding ReportedFrom(const Finding& finding, bool older, bool newer) {
  return {finding, older, newer, finding.last_line, 0, finding.subject};
}

// The index past the findings of `list`, from `start` on, that stand on `line`.
size_t EndOfLine(const std::vector<Finding>& list, size_t start, uint32_t line) {
  while (start < list.size() && list[start].first_line == line) ++start;
  return start;
}

// The findings of one line: each of the older DEBUG's, marked whether the
// newer one has it too, then those only the newer one has.
void MatchLine(std::span<const Finding> older, std::span<const Finding> newer, std::vector<ReportedFinding>& merged) {
  std::vector<bool> newer_matched(newer.size(), false);
  for (const Finding& finding : older) {
    bool in_newer = false;
    for (size_t n = 0; n < newer.size() && !in_newer; ++n) {
      in_newer = !newer_matched[n] && newer[n] == finding;
      if (in_newer) newer_matched[n] = true;
    }
    merged.push_back(ReportedFrom(finding, true, in_newer));
  }
  for (size_t n = 0; n < newer.size(); ++n) {
    if (!newer_matched[n]) merged.push_back(ReportedFrom(newer[n], false, true));
  }
}

// Both lists are in the order of the lines, so they are walked together, one
// line at a time.
std::vector<ReportedFinding> MatchGenerations(const std::vector<Finding>& older, const std::vector<Finding>& newer) {
  std::vector<ReportedFinding> merged;
  size_t i = 0;
  size_t j = 0;
  while (i < older.size() || j < newer.size()) {
    const uint32_t line = std::min(i < older.size() ? older[i].first_line : UINT32_MAX,
                                   j < newer.size() ? newer[j].first_line : UINT32_MAX);
    const size_t older_end = EndOfLine(older, i, line);
    const size_t newer_end = EndOfLine(newer, j, line);
    MatchLine(std::span(older).subspan(i, older_end - i), std::span(newer).subspan(j, newer_end - j), merged);
    i = older_end;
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
