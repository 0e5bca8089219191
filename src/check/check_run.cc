// Puts the model, the comparison and the report together.
#include "check/check_run.h"

#include "check/comparison.h"
#include "check/debug_model.h"
#include "check/findings.h"
#include "check/report.h"

namespace check {
namespace {

const WrittenFile* LastFileOf(const GenerationRun& run) { return run.files.empty() ? nullptr : &run.files.back(); }

bool SameBytes(const WrittenFile* one, const WrittenFile* other) {
  if (one == nullptr || other == nullptr) return one == other;
  return one->bytes == other->bytes;
}

void Append(std::vector<std::string>& lines, std::vector<std::string> more) {
  for (std::string& line : more) lines.push_back(std::move(line));
}

// Compares the original with the last file each generation writes: once when
// both write the same bytes, else for each of them.
void CompareWithOriginal(const CheckRequest& request, const DebugRuns& runs, bool has_findings, CheckResult& result) {
  const WrittenFile* older = LastFileOf(runs.older);
  const WrittenFile* newer = LastFileOf(runs.newer);
  const auto compare = [&](const WrittenFile* file, std::string_view generation) {
    std::optional<Comparison> comparison;
    if (file != nullptr) comparison = check::CompareWithOriginal(*request.original, file->bytes);
    if (!comparison || !comparison->identical) result.passed = false;
    Append(result.report, DescribeComparison(*request.original_label, file, comparison, generation, has_findings));
  };
  if (SameBytes(older, newer)) {
    compare(newer, {});
  } else {
    compare(older, "the older DEBUG");
    compare(newer, "the newer DEBUG");
  }
}

void ChooseRecreated(const DebugRuns& runs, CheckResult& result) {
  const WrittenFile* older = LastFileOf(runs.older);
  const WrittenFile* newer = LastFileOf(runs.newer);
  if (older == nullptr && newer == nullptr) {
    result.no_recreated_reason = "DEBUG writes no file";
  } else if (!SameBytes(older, newer)) {
    result.no_recreated_reason = "the older and the newer DEBUG write different bytes";
  } else {
    result.recreated = newer->bytes;
  }
}

}  // namespace

CheckResult RunCheck(const CheckRequest& request) {
  const DebugRuns runs = ReplayForBothGenerations(request.script);
  CheckResult result;
  const std::vector<ReportedFinding> findings = MergeFindings(runs);
  for (const ReportedFinding& finding : findings)
    result.report.push_back(DescribeFinding(request.script_label, finding));
  Append(result.report, DescribeFiles(request.script_label, runs));
  result.passed = findings.empty() && WriteSameFiles(runs) && !runs.newer.files.empty();
  if (result.passed) {
    result.report.push_back(request.script_label +
                            ": both generations of DEBUG run every line without an error and write the "
                            "same file");
  }
  if (request.original) CompareWithOriginal(request, runs, !findings.empty(), result);
  ChooseRecreated(runs, result);
  return result;
}

}  // namespace check
