/*
 * Replays a script through the check tool's model and condenses the outcome into a DebugReplay.
 * Collector passes findings to the merger and stores writes directly; the merger's callback then
 * counts cut lines or adds error notes.
 */
#include "support/debug_replayer.h"

#include "check/debug_model.h"
#include "check/findings.h"
#include "check/report.h"

namespace testing_support {
namespace {

// Merges the findings of both generations and keeps the newer one's files.
class Collector final : public check::ReplayListener {
 public:
  Collector(check::FindingMerger& merger, DebugReplay& replay) : merger_(merger), replay_(replay) {}

  void OnFinding(check::Generation generation, const check::Finding& finding) override {
    merger_.Add(generation, finding);
  }
  void OnWrite(check::Generation generation, const check::Write& write) override {
    // A later write under the same name replaces the earlier one.
    if (generation == check::Generation::kNewer) replay_.written[std::string(write.name)] = write.bytes;
  }

 private:
  check::FindingMerger& merger_;
  DebugReplay& replay_;
};

}  // namespace

DebugReplay ReplayDebugScript(std::string_view script) {
  DebugReplay replay;
  check::FindingMerger merger([&](const check::ReportedFinding& finding) {
    switch (finding.finding.kind) {
      case check::FindingKind::kLineCut:
        // A merged finding stands for its first line and its followers: two followers make three
        // overlong lines.
        replay.overlong_lines += static_cast<int>(finding.followers) + 1;
        break;
      case check::FindingKind::kNoQuit:
      case check::FindingKind::kNoWrite:
        break;
      default:
        replay.errors.push_back(check::DescribeFinding("script", finding));
        break;
    }
  });
  Collector collector(merger, replay);
  // Only the newer generation's quit is kept, though findings come from both.
  replay.quit = check::ReplayBothGenerations(script, collector).newer;
  merger.Finish();
  return replay;
}

}  // namespace testing_support
