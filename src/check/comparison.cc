// Lines the re-created file up with the original as HEXSCRIB reads it.
#include "check/comparison.h"

#include <algorithm>

namespace check {
namespace {

static_assert(static_cast<int>(Reason::kNulDropped) == static_cast<int>(ChangeKind::kNulDropped) &&
              static_cast<int>(Reason::kPastSegmentEnd) == static_cast<int>(ChangeKind::kPastSegmentEnd));

Reason ReasonOf(ChangeKind kind) { return static_cast<Reason>(static_cast<uint8_t>(kind)); }

// Adds a difference to the counts, keeping the first of all and the first
// that does not come from how HEXSCRIB reads text.
void Tally(Comparison& comparison, const Difference& difference, uint64_t weight) {
  comparison.count += weight;
  comparison.by_reason[static_cast<size_t>(difference.reason)] += weight;
  // At one offset, an end mark goes before the line end it gives the last
  // line: it is the cause.
  const auto earlier = [&](const std::optional<Difference>& kept) {
    return !kept || difference.offset < kept->offset ||
           (difference.offset == kept->offset && difference.reason == Reason::kEndMarkCutsRest);
  };
  if (earlier(comparison.first)) comparison.first = difference;
  if (!ComesFromReading(difference.reason) && earlier(comparison.first_unexplained)) {
    comparison.first_unexplained = difference;
  }
}

void TallyChange(Comparison& comparison, const TextChange& change) {
  Difference difference;
  difference.reason = ReasonOf(change.kind);
  difference.offset = change.offset;
  difference.recreated_offset = change.result_offset;
  difference.change = change;
  Tally(comparison, difference, change.kind == ChangeKind::kNulDropped ? change.removed : 1);
}

bool IsAddedByte(const TextReading& reading, uint64_t result_offset) {
  for (const TextChange& change : reading.changes) {
    if (change.result_offset > result_offset) break;
    if (result_offset < change.result_offset + change.added) return true;
  }
  return false;
}

Difference ByteDifference(const TextReading& reading, std::string_view recreated, uint64_t offset) {
  Difference difference;
  difference.reason = Reason::kByteDiffers;
  difference.offset = OriginalOffsetOf(reading, offset);
  difference.recreated_offset = offset;
  difference.expected = static_cast<uint8_t>(reading.result[offset]);
  difference.found = static_cast<uint8_t>(recreated[offset]);
  difference.expected_was_added = IsAddedByte(reading, offset);
  return difference;
}

// Same length: the files line up, so each change that came back as the
// reading has it is explained, and each other byte that differs is a
// difference of its own.
void CompareLinedUp(Comparison& comparison, std::string_view recreated) {
  const std::string& expected = comparison.reading->result;
  for (const TextChange& change : comparison.reading->changes) {
    if (recreated.substr(change.result_offset, change.added) ==
        std::string_view(expected).substr(change.result_offset, change.added)) {
      TallyChange(comparison, change);
    }
  }
  // Only the first differing byte is placed; the others are counted with it.
  std::optional<uint64_t> first;
  uint64_t differing = 0;
  for (uint64_t i = 0; i < recreated.size(); ++i) {
    if (recreated[i] == expected[i]) continue;
    ++differing;
    if (!first) first = i;
  }
  if (first) Tally(comparison, ByteDifference(*comparison.reading, recreated, *first), differing);
}

// Different lengths: up to the first byte that departs from the reading, each
// change is explained; from there on nothing lines up, which is one more
// difference.
void CompareUpToDeparture(Comparison& comparison, std::string_view recreated) {
  const std::string_view expected = comparison.reading->result;
  const auto departure = std::mismatch(recreated.begin(), recreated.end(), expected.begin(), expected.end());
  const auto at = static_cast<uint64_t>(departure.first - recreated.begin());
  for (const TextChange& change : comparison.reading->changes) {
    if (change.result_offset + change.added <= at) TallyChange(comparison, change);
  }
  Difference difference;
  if (at < recreated.size() && at < expected.size()) {
    difference = ByteDifference(*comparison.reading, recreated, at);
    difference.out_of_line = true;
  } else {
    difference.reason = at == recreated.size() ? Reason::kEndsEarly : Reason::kGoesOn;
    difference.offset = OriginalOffsetOf(*comparison.reading, at);
    difference.recreated_offset = at;
    difference.extra_bytes = recreated.size() - std::min<uint64_t>(recreated.size(), expected.size());
  }
  Tally(comparison, difference, 1);
}

}  // namespace

bool ComesFromReading(Reason reason) { return reason < Reason::kPastSegmentEnd; }

void FileStart::Add(std::string_view bytes) {
  const size_t kept = kMostBytesRecreated + 1;
  if (first_bytes_.size() < kept) first_bytes_.append(bytes.substr(0, kept - first_bytes_.size()));
  size_ += bytes.size();
}

namespace {

// Keeps the start of what the reading takes.
class StartKept final : public OriginalBytes {
 public:
  StartKept(OriginalBytes& bytes, FileStart& start) : bytes_(bytes), start_(start) {}
  std::string_view NextBlock() override {
    const std::string_view block = bytes_.NextBlock();
    start_.Add(block);
    return block;
  }

 private:
  OriginalBytes& bytes_;
  FileStart& start_;
};

}  // namespace

Original ReadOriginal(OriginalBytes& bytes) {
  Original original;
  StartKept kept(bytes, original.start);
  original.reading = ReadAsText(kept);
  return original;
}

Original ReadOriginal(std::string_view bytes) {
  Original original;
  original.start.Add(bytes);
  original.reading = ReadAsText(bytes);
  return original;
}

Comparison CompareWithOriginal(const Original& original, std::string_view recreated) {
  Comparison comparison;
  comparison.reading = &original.reading;
  if (original.start.Is(recreated)) {
    comparison.identical = true;
    return comparison;
  }
  if (recreated.size() == comparison.reading->result.size()) {
    CompareLinedUp(comparison, recreated);
  } else {
    CompareUpToDeparture(comparison, recreated);
  }
  return comparison;
}

}  // namespace check
