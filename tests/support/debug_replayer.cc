#include "support/debug_replayer.h"

#include "check/debug_model.h"
#include "check/findings.h"
#include "check/report.h"

namespace testing_support {

DebugReplay ReplayDebugScript(std::string_view script) {
  const check::DebugRuns runs = check::ReplayForBothGenerations(script);
  DebugReplay replay;
  for (const check::WrittenFile& file : runs.newer.files) replay.written[file.name] = file.bytes;
  replay.quit = runs.newer.quit;
  for (const check::ReportedFinding& finding : check::MergeFindings(runs)) {
    switch (finding.finding.kind) {
      case check::FindingKind::kLineCut:
        replay.overlong_lines += static_cast<int>(finding.followers) + 1;
        break;
      case check::FindingKind::kNoQuit:
      case check::FindingKind::kNoWrite:
        break;
      default:
        replay.errors.push_back(check::DescribeFinding("script", finding));
        break;
    }
  }
  return replay;
}

}  // namespace testing_support
