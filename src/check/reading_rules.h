// What a HEXSCRIB script can give back of a file at best: the file as
// HEXSCRIB reads it as text, held in DEBUG's segment. Reading it as text
// changes it in five ways, and every change is kept with its place:
//
// - a NUL byte is dropped;
// - a CR that ends a line without a LF behind it gains one;
// - a last line without a line end gains CR LF;
// - the first 1Ah (Ctrl+Z, the end-of-file mark) and every byte behind it are
//   left out;
// - what would lie past offset FFFF of DEBUG's segment (past the first
//   65,280 bytes of the result) cannot be held.
//
// A line ends at a CR, unless the CR stands right behind a line feed of the
// same line: a line feed without a CR before it ends nothing, and it and a
// CR right behind it are kept as data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace check {

enum class ChangeKind : uint8_t {
  kNulDropped,            // offset: the first NUL of a run; removed: how many
  kCrGainsLineFeed,       // offset: the CR
  kLastLineGainsLineEnd,  // offset: where the last line stops
  kEndMarkCutsRest,       // offset: the 1Ah
  kPastSegmentEnd,        // offset: the first byte of the original not held
};

struct TextChange {
  ChangeKind kind{};
  uint64_t offset = 0;                   // in the original, as the user is told
  uint64_t at = 0;                       // in the original, where bytes are removed or added
  uint64_t result_offset = 0;            // in the result, where the change stands
  uint64_t removed = 0;                  // bytes of the original left out
  uint64_t added = 0;                    // bytes added to the result
  bool in_line_with_line_feeds = false;  // for kLastLineGainsLineEnd: the line holds LF as data
};

struct TextReading {
  std::string result;
  std::vector<TextChange> changes;  // in the order of the original
  uint64_t original_size = 0;
};

// The result holds at most this many bytes, the most DEBUG can write.
inline constexpr size_t kMostBytesRecreated = 0xFF00;

// The original's bytes, block by block, as the reading takes them, so that a
// file is read as it goes and never held whole.
class OriginalBytes {
 public:
  // The next bytes; empty at the end.
  virtual std::string_view NextBlock() = 0;

 protected:
  ~OriginalBytes() = default;
};

// Reads the original to its end.
TextReading ReadAsText(OriginalBytes& original);
TextReading ReadAsText(std::string_view original);

// The offset in the original of the result's byte at `result_offset` (or of
// the place where an added byte goes in); `result_offset` may be the result's
// size, for the original's offset right after the last byte that came back.
uint64_t OriginalOffsetOf(const TextReading& reading, uint64_t result_offset);

}  // namespace check
