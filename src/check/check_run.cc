// Puts the model, the comparison and the report together. The script is
// replayed twice, both generations in step each time. The first replay gives
// the findings, which the report gives as they come, and which files each
// generation leaves: for each name, how many W write it and which is the
// last. The second hashes only that last W of each name, and keeps the last
// W of all, which -o writes and the original is compared with. A W of the
// whole segment costs no hash unless it is the last of its name.
#include "check/check_run.h"

#include <array>
#include <cstdint>

#include "check/debug_model.h"
#include "check/findings.h"
#include "check/left_files.h"
#include "check/report.h"
#include "check/sha256.h"

namespace check {
namespace {

size_t IndexOf(Generation generation) { return generation == Generation::kOlder ? 0 : 1; }

// The first replay: findings to the merger, each W to its generation's files.
class FirstReplay final : public ReplayListener {
 public:
  FirstReplay(FindingMerger& merger, std::array<LeftFiles, 2>& left) : merger_(merger), left_(left) {}

  void OnFinding(Generation generation, const Finding& finding) override { merger_.Add(generation, finding); }
  void OnWrite(Generation generation, const Write& write) override {
    const size_t index = IndexOf(generation);
    if (left_[index].NoteWrite(write) || too_many_noted_[index]) return;
    too_many_noted_[index] = true;
    merger_.Add(generation, Finding{FindingKind::kTooManyFiles, write.line, write.line, std::string(write.name),
                                    kMostFilesFollowed, 0});
  }

 private:
  FindingMerger& merger_;
  std::array<LeftFiles, 2>& left_;
  std::array<bool, 2> too_many_noted_{};
};

// The second replay: the last W of each name hashed, the last W of all kept.
class SecondReplay final : public ReplayListener {
 public:
  explicit SecondReplay(std::array<LeftFiles, 2>& left) : left_(left) {}

  void OnFinding(Generation, const Finding&) override {}
  void OnWrite(Generation generation, const Write& write) override {
    const size_t index = IndexOf(generation);
    Hashing& hashing = hashing_[index];
    const uint64_t number = ++hashing.writes;
    if (!write.same_bytes_as_previous) hashing.digest.clear();
    LeftFile* file = left_[index].Find(write.name);
    if (file != nullptr && file->last_write == number) {
      // Bytes unchanged since the W last hashed are not hashed again.
      if (hashing.digest.empty()) hashing.digest = Sha256Hex(write.bytes);
      file->sha256 = hashing.digest;
    }
    if (number == left_[index].writes()) {
      Write whole = write;  // kept on its own, not over a W before it
      whole.same_bytes_as_previous = false;
      KeepWrite(whole, last_[index]);
    }
  }

  // The last W of the generation, or null when it wrote none.
  const WrittenFile* LastOf(size_t index) const { return left_[index].writes() == 0 ? nullptr : &last_[index]; }

 private:
  struct Hashing {
    uint64_t writes = 0;
    std::string digest;  // of the bytes of this W and those before it that wrote the same; empty when none is
  };

  std::array<LeftFiles, 2>& left_;
  std::array<Hashing, 2> hashing_;
  std::array<WrittenFile, 2> last_;
};

void ListFilesOf(const CheckRequest& request, const LeftFiles& left, std::string_view who, const ReportLine& report) {
  for (const LeftFile& file : left.files()) {
    report(DescribeFile(request.script_label, who, ListedFile{file.name, file.size, file.sha256, file.writes,
                                                              file.last_line}));
  }
  if (left.files().empty()) report(DescribeNoFile(request.script_label, who));
}

void ListFiles(const CheckRequest& request, const std::array<LeftFiles, 2>& left, bool same_files,
               const ReportLine& report) {
  if (same_files) {
    ListFilesOf(request, left[0], "DEBUG", report);
    return;
  }
  ListFilesOf(request, left[0], "the older DEBUG", report);
  ListFilesOf(request, left[1], "the newer DEBUG", report);
  report(DescribeDifferentFiles(request.script_label));
}

bool SameBytes(const WrittenFile* one, const WrittenFile* other) {
  if (one == nullptr || other == nullptr) return one == other;
  return one->bytes == other->bytes;
}

// Compares the original with the last file each generation writes: once when
// both write the same bytes, else for each of them.
void CompareWithOriginal(const CheckRequest& request, const WrittenFile* older, const WrittenFile* newer,
                         bool has_findings, const ReportLine& report, CheckResult& result) {
  bool way_out = false;
  bool comes_back_as_dos_text = false;
  const auto compare = [&](const WrittenFile* file, std::string_view generation) {
    std::optional<Comparison> comparison;
    if (file != nullptr) comparison = check::CompareWithOriginal(*request.original, file->bytes);
    if (!comparison || !comparison->identical) result.passed = false;
    if (comparison && !comparison->identical) {
      way_out = way_out || PointsToExact(*comparison, *file);
      comes_back_as_dos_text = comes_back_as_dos_text || (request.original_as_dos_text != nullptr &&
                                                          request.original_as_dos_text->Is(file->bytes));
    }
    for (const std::string& line :
         DescribeComparison(request.original_label, file, comparison, generation, has_findings)) {
      report(line);
    }
  };
  if (SameBytes(older, newer)) {
    compare(newer, {});
  } else {
    compare(older, "the older DEBUG");
    compare(newer, "the newer DEBUG");
  }
  if (comes_back_as_dos_text) {
    report(DescribeDosTextForm(request.original_label));
  } else if (way_out) {
    report(DescribeByteForByteWay(request.original_label, request.original->start.size()));
  }
}

void ChooseRecreated(const WrittenFile* older, const WrittenFile* newer, CheckResult& result) {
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
  std::array<LeftFiles, 2> left;
  FirstReplay first(merger, left);
  ReplayBothGenerations(request.script, first);
  merger.Finish();
  SecondReplay second(left);
  ReplayBothGenerations(request.script, second);
  const bool same_files = left[0].SameAs(left[1]);
  ListFiles(request, left, same_files, report);
  CheckResult result;
  result.passed = findings == 0 && same_files && left[1].writes() > 0;
  if (result.passed) {
    report(request.script_label +
           ": both generations of DEBUG run every line without an error and write the same file");
  }
  const WrittenFile* older = second.LastOf(0);
  const WrittenFile* newer = second.LastOf(1);
  if (request.original != nullptr) CompareWithOriginal(request, older, newer, findings > 0, report, result);
  ChooseRecreated(older, newer, result);
  return result;
}

}  // namespace check
