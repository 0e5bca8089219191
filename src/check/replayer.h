// One generation of DEBUG replaying a script line by line, for the files of
// the model of DEBUG alone (debug_model.cc and the files it is made of).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/debug_model.h"
#include "check/store_lines.h"

namespace check {

class EntryRowCache;
struct ScriptLine;

struct GenerationTraits {
  size_t kept_characters;       // of a command line
  bool longer_line_ends_input;  // else the rest is dropped without an error
  bool wraps_past_segment;      // else a row past FFFF is refused
};

// DEBUG's segment: its bytes and, for each, the line of the E row or F that
// stored it.
struct Segment {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kSegmentSize, 0);
  StoreLines lines;
  uint32_t last_store_line = 0;  // of the last E row or F stored here
};

// Replayers given the same segment share it until one of them owns a copy.
// Up to the first line that the two generations read differently (a line of
// more than 79 characters, or a row past FFFF) they store the same bytes in
// the same places, so one segment serves both, and the second of them skips
// a row or an F the first has stored (an F of the whole segment is 64 KiB).
// Sharing spares the 80 pages of a second segment, each a page fault at
// first touch, a cost a small run feels (bench/README.md, "figures that
// stood in comments").
class Replayer {
 public:
  Replayer(Generation generation, ReplayListener& listener, EntryRowCache& entry_rows,
           std::shared_ptr<Segment> segment);

  // Does nothing once DEBUG reads no further line.
  void Run(const ScriptLine& line);
  // The findings at the script's end, whose last line has `last_line_number`.
  void Finish(uint32_t last_line_number);
  bool quit() const { return quit_; }

 private:
  // False once DEBUG reads no further line.
  bool RunLine(const ScriptLine& line);
  // A segment of its own from here on, a copy of the shared one.
  void OwnSegment();
  void Note(FindingKind kind, const ScriptLine& line, std::string_view subject = {}, uint64_t number = 0,
            uint64_t count = 0);
  void NoteLineFeedLineEnds(const ScriptLine& line);
  bool RunCommand(const ScriptLine& line, std::string_view text);
  void Enter(const ScriptLine& line, std::string_view rest);
  void Fill(const ScriptLine& line, std::string_view rest);
  // The range from `start` to one before `end` with fill_values_, repeated.
  void FillRange(uint32_t start, uint32_t end);
  void StoreRow(const ScriptLine& line, uint32_t address, std::span<const uint8_t> values);
  // `values` from `offset` on, which they do not run past the segment's end.
  void StoreAt(uint32_t offset, std::span<const uint8_t> values, uint32_t line_number);
  // Whether the other generation stored this line in the segment they share.
  bool StoredAlready(const ScriptLine& line);
  void TakeName(const ScriptLine& line, std::string_view rest);
  void TakeRegister(const ScriptLine& line, std::string_view text, std::string_view rest);
  void TakeCxValue(const ScriptLine& line, std::string_view text);
  void WriteFile(const ScriptLine& line, std::string_view text, std::string_view rest);
  void CountUnstored(uint32_t length);

  Generation generation_;
  GenerationTraits traits_;
  ReplayListener& listener_;
  EntryRowCache& entry_rows_;
  std::shared_ptr<Segment> segment_;
  // The values of an F line, kept from line to line.
  std::vector<uint8_t> fill_values_;
  std::optional<std::string> name_;
  uint32_t name_line_ = 0;  // of the N that set name_
  uint16_t cx_ = 0;  // BX stays 0, so CX alone is the length W writes
  uint32_t cx_line_ = 0;
  uint32_t cx_refused_line_ = 0;
  bool cx_value_next_ = false;
  bool next_line_taken_ = false;  // by a prompt the model does not follow
  bool reading_ = true;
  bool quit_ = false;
  bool saw_write_ = false;
  // A W or Q on lines that end in LF alone: there, though DEBUG runs neither.
  bool write_among_line_feeds_ = false;
  bool quit_among_line_feeds_ = false;
  // What the last W that wrote a file wrote, so that a W of the same bytes
  // again costs nothing to count.
  bool wrote_ = false;
  bool stored_since_write_ = false;
  uint32_t written_length_ = 0;
  uint64_t unstored_ = 0;
  uint32_t first_unstored_ = 0;
};

}  // namespace check
