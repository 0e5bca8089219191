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

bool ScriptLineReader::Next(ScriptLine& line) {
  if (start_ >= script_.size()) return false;
  const size_t end = script_.find(kCarriageReturn, start_);
  line.text = script_.substr(start_, end == std::string_view::npos ? std::string_view::npos : end - start_);
  line.ended = end != std::string_view::npos;
  line.first_number = number_;
  line.holds_line_feed = line.text.find(kLineFeed) != std::string_view::npos;
  line.last_number = line.holds_line_feed ? LastNumberOf(line.text, number_, line.ended) : number_;
  number_ = line.last_number + 1;
  if (!line.ended) {
    start_ = script_.size();
    return true;
  }
  start_ = end + 1;
  if (start_ < script_.size() && script_[start_] == kLineFeed) ++start_;
  return true;
}

}  // namespace check
