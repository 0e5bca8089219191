// Gathers the two generations' findings line by line, matches them, and
// joins runs.
#include "check/findings.h"

namespace check {
namespace {

ReportedFinding ReportedFrom(const Finding& finding, bool older, bool newer) {
  return {finding, older, newer, finding.last_line, 0, finding.subject};
}

bool Continues(const ReportedFinding& run, const ReportedFinding& next) {
  return next.finding.kind == run.finding.kind && next.older == run.older && next.newer == run.newer &&
         next.finding.first_line == run.last_line + 1 && next.finding.kind != FindingKind::kNoQuit &&
         next.finding.kind != FindingKind::kNoWrite;
}

}  // namespace

// The replay gives all findings of a line, from both generations, before
// any of the next, so a finding on another line closes the line gathered.
void FindingMerger::Add(Generation generation, const Finding& finding) {
  const std::vector<Finding>& gathered = older_.empty() ? newer_ : older_;
  if (!gathered.empty() && gathered.front().first_line != finding.first_line) MatchGatheredLine();
  (generation == Generation::kOlder ? older_ : newer_).push_back(finding);
}

void FindingMerger::Finish() {
  MatchGatheredLine();
  if (run_) report_(*run_);
  run_.reset();
}

// The findings of one line: each of the older DEBUG's, marked whether the
// newer one has it too, then those only the newer one has.
void FindingMerger::MatchGatheredLine() {
  std::vector<bool> newer_matched(newer_.size(), false);
  for (const Finding& finding : older_) {
    bool in_newer = false;
    for (size_t n = 0; n < newer_.size() && !in_newer; ++n) {
      in_newer = !newer_matched[n] && newer_[n] == finding;
      if (in_newer) newer_matched[n] = true;
    }
    Join(ReportedFrom(finding, true, in_newer));
  }
  for (size_t n = 0; n < newer_.size(); ++n) {
    if (!newer_matched[n]) Join(ReportedFrom(newer_[n], false, true));
  }
  older_.clear();
  newer_.clear();
}

void FindingMerger::Join(ReportedFinding finding) {
  if (run_ && Continues(*run_, finding)) {
    run_->last_line = finding.finding.last_line;
    run_->last_subject = std::move(finding.last_subject);
    ++run_->followers;
    return;
  }
  if (run_) report_(*run_);
  run_ = std::move(finding);
}

}  // namespace check
