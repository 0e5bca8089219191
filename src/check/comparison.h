// Compares the file DEBUG re-creates with the original, and tells each
// difference by its reason: one of the changes HEXSCRIB's reading of the
// original makes, DEBUG's limit (what lies past the 65,280 bytes it can hold;
// reading_rules.h keeps both), or a departure from that reading, which
// neither explains (the script lost or changed something, or is not
// HEXSCRIB's script of this file).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/reading_rules.h"

namespace check {

enum class Reason : uint8_t {
  // One for each ChangeKind: how HEXSCRIB reads text,
  kNulDropped,
  kCrGainsLineFeed,
  kLastLineGainsLineEnd,
  kEndMarkCutsRest,
  // and DEBUG's limit.
  kPastSegmentEnd,
  // Departures from the reading.
  kByteDiffers,
  kEndsEarly,
  kGoesOn,
};
inline constexpr size_t kReasonCount = 8;

// Whether the reason is one of the changes of how HEXSCRIB reads text.
bool ComesFromReading(Reason reason);

struct Difference {
  Reason reason{};
  uint64_t offset = 0;            // in the original
  uint64_t recreated_offset = 0;  // in the re-created file
  TextChange change;              // for the reasons of a ChangeKind
  // kByteDiffers: the byte the reading has there, and the byte that came
  // back; whether the reading added that byte; whether the files no longer
  // line up behind it (their lengths differ).
  uint8_t expected = 0;
  uint8_t found = 0;
  bool expected_was_added = false;
  bool out_of_line = false;
  uint64_t extra_bytes = 0;  // kGoesOn: how many bytes the re-created file has more
};

// The first bytes of a file and its size: enough to tell whether a file
// DEBUG writes, at most 65,280 bytes, is the same, without holding it whole.
class FileStart {
 public:
  // The next bytes of the file.
  void Add(std::string_view bytes);
  bool Is(std::string_view bytes) const { return size_ == bytes.size() && first_bytes_ == bytes; }
  uint64_t size() const { return size_; }

 private:
  std::string first_bytes_;  // at most kMostBytesRecreated + 1
  uint64_t size_ = 0;
};

// The original as the check keeps it, read once: what HEXSCRIB's reading
// makes of it, and its start.
struct Original {
  TextReading reading;
  FileStart start;
};

// Reads the original to its end.
Original ReadOriginal(OriginalBytes& bytes);
Original ReadOriginal(std::string_view bytes);

struct Comparison {
  bool identical = false;
  uint64_t count = 0;  // differences: each NUL byte, each other change, each differing byte
  std::array<uint64_t, kReasonCount> by_reason{};
  std::optional<Difference> first;
  std::optional<Difference> first_unexplained;  // the first that does not come from how HEXSCRIB reads text
  const TextReading* reading = nullptr;  // the original's, what the reading rules make of it
};

Comparison CompareWithOriginal(const Original& original, std::string_view recreated);

}  // namespace check
