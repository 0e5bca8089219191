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

inline constexpr size_t kLinePieceBytes = 255;

// A line while it is gathered. It is counted in the text storage as the line
// is gathered: in pieces of 255 bytes, each appended to the part gathered so
// far, the last one together with a closing zero byte that is removed only
// afterwards, by copying the finished line without it; so at its end the
// line is held twice, besides the previous line. The counting is done as
// those steps would do it; the bytes themselves are kept once, in a buffer
// used again for every line.
class LineGatherer {
 public:
  explicit LineGatherer(TextStorage& texts) : texts_(texts) {}
  ~LineGatherer() { Abandon(); }
  LineGatherer(const LineGatherer&) = delete;
  LineGatherer& operator=(const LineGatherer&) = delete;

  void Add(std::string_view bytes);
  void Add(char byte) { Add(std::string_view(&byte, 1)); }
  // A whole line at once, into a gatherer that holds nothing: counted as Add
  // counts it, but its bytes stay where they are, and must stay there until
  // FinishInto, which copies them once.
  void AddWholeLine(std::string_view bytes);
  // The finished line becomes the value of `line`, whose old value is given up.
  void FinishInto(Text& line);
  // A line given up half gathered gives its room back.
  void Abandon();

 private:
  void CountPieces(size_t before, size_t after);

  TextStorage& texts_;
  std::string bytes_;
  std::string_view whole_line_;  // set by AddWholeLine until the line is finished
  size_t held_ = 0;  // the room counted for the pieces appended so far
};

// True when no further line can be read; may refill the buffer.
bool AtEndOfInput(Runtime& runtime, int channel);
// The next line without its line end becomes the value of `line`; the
// previous value stays held until the new line is complete. Fails with 62 at
// the end of input.
void ReadSourceLine(Runtime& runtime, LineGatherer& gatherer, int channel, Text& line);

}  // namespace hexscrib
