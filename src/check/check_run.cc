// Puts the model, the comparison and the report together. The script is
// replayed twice, and neither replay keeps anything for each W: the first
// gives the findings and what the verdict needs of the files (how many each
// generation writes, one digest of them all, and the last one); the second
// lists the files, which the report gives after the findings.
#include "check/check_run.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "check/comparison.h"
#include "check/debug_model.h"
#include "check/findings.h"
#include "check/report.h"
#include "check/sha256.h"

namespace check {
namespace {

// Joins the W of one generation into runs of the same file, by name and
// bytes, one W right after the other. The bytes of a W are hashed only when
// they changed since the W before.
class FileRuns {
 public:
  // The run that `write` ends, if it ends one.
  std::optional<ListedFile> Add(const Write& write) {
    if (!write.same_bytes_as_previous) digest_ = Sha256Hex(write.bytes);
    if (run_ && run_->name == write.name && run_->size == write.bytes.size() && run_->sha256 == digest_) {
      ++run_->written_again;
      return std::nullopt;
    }
    std::optional<ListedFile> ended = std::move(run_);
    run_ = ListedFile{std::string(write.name), write.bytes.size(), digest_, 0};
    return ended;
  }

  // The last run, after the last W.
  std::optional<ListedFile> Finish() { return std::exchange(run_, std::nullopt); }

 private:
  std::string digest_;
  std::optional<ListedFile> run_;
};

// What the verdict needs of the files one generation writes: how many, one
// digest of them all in order, and the last one.
class WriteTrail {
 public:
  void Add(const Write& write) {
    if (const std::optional<ListedFile> ended = runs_.Add(write)) Fold(*ended);
    ++count_;
    KeepWrite(write, last_);
  }

  uint64_t count() const { return count_; }
  const WrittenFile* last() const { return count_ == 0 ? nullptr : &last_; }
  // Once only, after the last W.
  std::array<uint8_t, 32> FinishSequence() {
    if (const std::optional<ListedFile> run = runs_.Finish()) Fold(*run);
    return sequence_.Finish();
  }

 private:
  void Fold(const ListedFile& run) {
    sequence_.Update(std::to_string(run.name.size()) + ":" + run.name + run.sha256 + "*" +
                     std::to_string(run.written_again) + ";");
  }

  FileRuns runs_;
  Sha256 sequence_;
  uint64_t count_ = 0;
  WrittenFile last_;
};

class VerdictListener final : public ReplayListener {
 public:
  explicit VerdictListener(FindingMerger& merger) : merger_(merger) {}

  void OnFinding(Generation generation, const Finding& finding) override { merger_.Add(generation, finding); }
  void OnWrite(Generation generation, const Write& write) override {
    (generation == Generation::kOlder ? older : newer).Add(write);
  }

  // Whether both generations write the same files, by name and bytes, in the
  // same order; once only.
  bool FinishSameFiles() { return older.FinishSequence() == newer.FinishSequence(); }

  WriteTrail older;
  WriteTrail newer;

 private:
  FindingMerger& merger_;
};

// Lists the files one generation writes, a run of W of the same file as one
// line.
class FileLister final : public ReplayListener {
 public:
  FileLister(std::string_view script_label, std::string_view who, const ReportLine& report)
      : script_label_(script_label), who_(who), report_(report) {}

  void OnFinding(Generation, const Finding&) override {}
  void OnWrite(Generation, const Write& write) override {
    if (const std::optional<ListedFile> ended = runs_.Add(write)) List(*ended);
  }

  void Finish() {
    if (const std::optional<ListedFile> run = runs_.Finish()) List(*run);
    if (!listed_any_) report_(DescribeNoFile(script_label_, who_));
  }

 private:
  void List(const ListedFile& run) {
    report_(DescribeFile(script_label_, who_, run));
    listed_any_ = true;
  }

  std::string_view script_label_;
  std::string_view who_;
  const ReportLine& report_;
  FileRuns runs_;
  bool listed_any_ = false;
};

void ListFilesOf(const CheckRequest& request, Generation generation, std::string_view who,
                 const ReportLine& report) {
  FileLister lister(request.script_label, who, report);
  ReplayGeneration(request.script, generation, lister);
  lister.Finish();
}

void ListFiles(const CheckRequest& request, bool same_files, const ReportLine& report) {
  if (same_files) {
    ListFilesOf(request, Generation::kOlder, "DEBUG", report);
    return;
  }
  ListFilesOf(request, Generation::kOlder, "the older DEBUG", report);
  ListFilesOf(request, Generation::kNewer, "the newer DEBUG", report);
  report(DescribeDifferentFiles(request.script_label));
}

bool SameBytes(const WrittenFile* one, const WrittenFile* other) {
  if (one == nullptr || other == nullptr) return one == other;
  return one->bytes == other->bytes;
}

// Compares the original with the last file each generation writes: once when
// both write the same bytes, else for each of them.
void CompareWithOriginal(const CheckRequest& request, const VerdictListener& verdict, bool has_findings,
                         const ReportLine& report, CheckResult& result) {
  const WrittenFile* older = verdict.older.last();
  const WrittenFile* newer = verdict.newer.last();
  bool from_reading = false;
  const auto compare = [&](const WrittenFile* file, std::string_view generation) {
    std::optional<Comparison> comparison;
    if (file != nullptr) comparison = check::CompareWithOriginal(*request.original, file->bytes);
    if (!comparison || !comparison->identical) result.passed = false;
    if (comparison && !comparison->identical && ComesFromReading(comparison->first->reason)) from_reading = true;
    for (const std::string& line :
         DescribeComparison(*request.original_label, file, comparison, generation, has_findings)) {
      report(line);
    }
  };
  if (SameBytes(older, newer)) {
    compare(newer, {});
  } else {
    compare(older, "the older DEBUG");
    compare(newer, "the newer DEBUG");
  }
  // The way out for a file that is no DOS text.
  if (from_reading) report(DescribeByteForByteWay(*request.original_label, request.original->size()));
}

void ChooseRecreated(const VerdictListener& verdict, CheckResult& result) {
  const WrittenFile* older = verdict.older.last();
  const WrittenFile* newer = verdict.newer.last();
  if (older == nullptr && newer == nullptr) {
    result.no_recreated_reason = "DEBUG writes no file";
  } else if (!SameBytes(older, newer)) {
    result.no_recreated_reason = "the older and the newer DEBUG write different bytes";
  } else {
    result.recreated = newer->bytes;
  }
}

}  // namespace

CheckResult RunCheck(const CheckRequest& request, const ReportLine& report) {
  uint64_t findings = 0;
  FindingMerger merger([&](const ReportedFinding& finding) {
    report(DescribeFinding(request.script_label, finding));
    ++findings;
  });
  VerdictListener verdict(merger);
  ReplayBothGenerations(request.script, verdict);
  merger.Finish();
  const bool same_files = verdict.FinishSameFiles();
  ListFiles(request, same_files, report);
  CheckResult result;
  result.passed = findings == 0 && same_files && verdict.newer.count() > 0;
  if (result.passed) {
    report(request.script_label +
           ": both generations of DEBUG run every line without an error and write the same file");
  }
  if (request.original) CompareWithOriginal(request, verdict, findings > 0, report, result);
  ChooseRecreated(verdict, result);
  return result;
}

}  // namespace check
