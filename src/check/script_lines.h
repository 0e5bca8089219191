// The command lines DEBUG reads from a script. A line ends at a carriage
// return, and a line feed right behind it belongs to that line end: that is
// how DEBUG takes its input. A line feed anywhere else ends nothing for DEBUG
// (the older one reads on to the next CR; the newer one refuses what it gets),
// so it stays inside the line and the line is marked.
//
// Lines are numbered as a text editor numbers them: a line feed, a CR LF pair
// and a CR alone each end one line. A DEBUG line that holds line feeds spans
// several of these numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace check {

struct ScriptLine {
  std::string_view text;      // without its CR and the LF behind it
  uint32_t first_number = 0;  // the editor's number of the line it starts on
  uint32_t last_number = 0;   // the editor's number of the line it ends on
  bool holds_line_feed = false;
  bool ended = true;  // false for text after the last CR of the script
};

// Gives the lines of a script one at a time, in order, so that a script of
// any number of lines needs no memory beyond its own bytes.
class ScriptLineReader {
 public:
  explicit ScriptLineReader(std::string_view script) : script_(script) {}

  // The next line; false after the last. Text after the last line end that
  // holds nothing at all gives no line.
  bool Next(ScriptLine& line);

 private:
  std::string_view script_;
  size_t start_ = 0;
  uint32_t number_ = 1;
};

}  // namespace check
