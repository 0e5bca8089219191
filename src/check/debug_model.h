// What DEBUG does with a script, for the two generations of DEBUG a script
// may meet: the older one (DOS 2.x) and a current free one. Both store E rows
// in a 64 KiB segment, take N, RCX and its value on the next line, W and Q.
// They part in two ways:
//
// - the older one keeps 79 characters of a command line and drops the rest
//   without an error; the newer one takes up to 253 and takes a longer line
//   for the end of its input;
// - one refuses an E row that would run past offset FFFF, the other wraps
//   it round to offset 0000 (the model lets the older one wrap; which does
//   which changes no verdict, as the report names neither);
//
// and in nothing else the model knows of. Everything DEBUG would refuse or
// lose becomes a Finding; a command the model cannot follow does too, so that
// the check never vouches for a script it has not understood.
//
// The model hands each finding and each W to a listener as it comes and keeps
// nothing but DEBUG's own state, so that a script of any length takes no
// memory beyond its bytes and one segment for each generation (replayed in
// step, the two share one until a line parts them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace check {

enum class Generation : uint8_t { kOlder, kNewer };

inline constexpr size_t kOlderLineLimit = 79;
inline constexpr size_t kNewerLineLimit = 253;
inline constexpr uint32_t kSegmentSize = 0x10000;
inline constexpr uint32_t kWriteStart = 0x100;
// The most bytes W can write from offset 100h without leaving the segment.
inline constexpr uint32_t kMostBytesHeld = kSegmentSize - kWriteStart;

enum class FindingKind : uint8_t {
  kFiveDigitAddress,   // subject: the address; the row is refused
  kRowPastSegment,     // subject: the address; number: the values in the row
  kBadAddress,         // subject: the word where an address should be
  kNoAddress,          // an E with nothing after it
  kBadByteValue,       // subject: the word that is no byte value; the row is refused
  kBadFillValue,       // subject: the word of an F list that is no byte value; nothing is filled
  kAsksForBytes,       // subject: the address; E without values asks for them
  kFiveDigitValue,     // subject: the value; number: CX kept
  kBadValue,           // subject: the value line; number: CX kept
  kNotFollowed,        // subject: the line
  kLineCut,            // number: the line's length; the older DEBUG only
  kLineEndsInput,      // number: the line's length; the newer DEBUG only
  kLineFeedLineEnd,    // number: how many line ends are LF alone
  kUnendedLine,        // the script ends inside this line
  kExeOrHexName,       // subject: the name
  kNoName,             // a W before any N
  kEmptyName,          // a W after an N without a name; number: the N's line
  kWritesPastSegment,  // subject: the name; number: CX
  kUnstoredBytes,      // subject: the name; number: the first offset; count: how many
  kNoQuit,             // the line number is the script's last
  kNoWrite,            // the line number is the script's last
  // Found by the check rather than by DEBUG: a W of a name past the most
  // the check follows. subject: the name; number: that most.
  kTooManyFiles,
};

struct Finding {
  FindingKind kind{};
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  std::string subject;
  uint64_t number = 0;
  uint64_t count = 0;

  bool operator==(const Finding&) const = default;
};

class StoreLines;

struct WrittenFile {
  std::string name;
  std::string bytes;
  uint32_t line = 0;                 // the W
  uint32_t length_line = 0;          // the line whose value CX holds, 0 when CX was never set
  uint32_t refused_length_line = 0;  // a value for CX refused after that line, 0 for none
  // For each byte, the line of the E row that stored it, 0 for none.
  std::vector<uint32_t> stored_by;
};

// A W as DEBUG carries it out, with the fields of the WrittenFile it makes.
// The views point into the model's segment and hold only while the listener
// is called: a listener keeps what it needs.
struct Write {
  std::string_view name;
  std::string_view bytes;
  const StoreLines* store_lines = nullptr;  // which line stored each byte of the segment
  uint32_t line = 0;
  uint32_t length_line = 0;
  uint32_t refused_length_line = 0;
  // No E row stored anything since this generation's previous W, which wrote
  // as many bytes: the bytes and their lines are that W's, whatever the name.
  bool same_bytes_as_previous = false;
};

// Keeps `write` in `file`, which held this generation's previous W; the
// bytes are copied only when they changed.
void KeepWrite(const Write& write, WrittenFile& file);

// Hears what a replay finds and writes, in the order of the lines.
class ReplayListener {
 public:
  virtual void OnFinding(Generation generation, const Finding& finding) = 0;
  virtual void OnWrite(Generation generation, const Write& write) = 0;

 protected:
  ~ReplayListener() = default;
};

struct Quits {
  bool older = false;
  bool newer = false;
};

// Replays the script for both generations in step: the listener hears all
// of a line from both, the older first, before anything of the next line,
// and the findings at the script's end last. Whether each one quit.
Quits ReplayBothGenerations(std::string_view script, ReplayListener& listener);

// Replays the script for one generation; whether it quit.
bool ReplayGeneration(std::string_view script, Generation generation, ReplayListener& listener);

}  // namespace check
