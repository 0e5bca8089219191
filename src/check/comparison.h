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

struct Comparison {
  bool identical = false;
  uint64_t count = 0;  // differences: each NUL byte, each other change, each differing byte
  std::array<uint64_t, kReasonCount> by_reason{};
  std::optional<Difference> first;
  std::optional<Difference> first_unexplained;  // the first that does not come from how HEXSCRIB reads text
  TextReading reading;  // what the reading rules make of the original
};

Comparison CompareWithOriginal(std::string_view original, std::string_view recreated);

}  // namespace check
