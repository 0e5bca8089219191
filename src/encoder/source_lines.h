// The source line reader: InFile's bytes as lines. A line ends at CR (with an
// LF behind it consumed), at the first 1Ah of a disk file, or at the end of
// the input; LF alone is data; NUL is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "channels/runtime.h"
#include "encoder/text.h"

namespace hexscrib {

// A line is read in pieces of this many bytes; its room in the text storage
// is checked at each piece and at its end.
inline constexpr size_t kLinePieceBytes = 255;

// A line while it is gathered. While it is read, a line of n bytes takes
// room for 2n + 1 bytes besides the previous line, which the storage still
// counts: the line with a closing zero byte, and its copy without it. That
// room is checked as the line grows, at every piece and at its end; the
// bytes themselves are kept once, in a buffer used again for every line.
class LineGatherer {
 public:
  explicit LineGatherer(TextStorage& texts) : texts_(texts) {}
  LineGatherer(const LineGatherer&) = delete;
  LineGatherer& operator=(const LineGatherer&) = delete;

  void Add(std::string_view bytes);
  void Add(char byte) { Add(std::string_view(&byte, 1)); }
  // The finished line becomes the value of `line`, whose old value is given up.
  void FinishInto(Text& line);
  // A line given up half gathered.
  void Abandon() { bytes_.clear(); }

 private:
  // Fails with 5 when a line of `length` bytes is too long, with 14 when the
  // storage cannot hold it as it is read.
  void CheckRoomForLine(size_t length);

  TextStorage& texts_;
  std::string bytes_;
};

// True when no further line can be read; may refill the buffer.
bool AtEndOfInput(Runtime& runtime, int channel);
// The next line without its line end becomes the value of `line`; the
// previous value stays held until the new line is complete. Fails with 62 at
// the end of input.
void ReadSourceLine(Runtime& runtime, LineGatherer& gatherer, int channel, Text& line);

}  // namespace hexscrib
