// Splits a script at its carriage returns, counting editor lines on the way.
#include "check/script_lines.h"

namespace check {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// The editor's number of the last line `text` covers, starting on `first`.
// Each line feed inside ends one editor line; an ended line's CR ends one
// more, while an unended line's final line feed ends its own last line.
uint32_t LastNumberOf(std::string_view text, uint32_t first, bool ended) {
  uint32_t line_feeds = 0;
  for (const char ch : text) line_feeds += ch == kLineFeed ? 1 : 0;
  if (!ended && line_feeds > 0 && text.back() == kLineFeed) --line_feeds;
  return first + line_feeds;
}

}  // namespace

std::vector<ScriptLine> SplitScriptLines(std::string_view script) {
  std::vector<ScriptLine> lines;
  uint32_t number = 1;
  size_t start = 0;
  while (start < script.size()) {
    const size_t end = script.find(kCarriageReturn, start);
    ScriptLine line;
    line.text = script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    line.ended = end != std::string_view::npos;
    line.first_number = number;
    line.last_number = LastNumberOf(line.text, number, line.ended);
    line.holds_line_feed = line.text.find(kLineFeed) != std::string_view::npos;
    lines.push_back(line);
    if (!line.ended) break;
    start = end + 1;
    if (start < script.size() && script[start] == kLineFeed) ++start;
    number = line.last_number + 1;
  }
  return lines;
}

}  // namespace check
