/*
 * Cuts text into lines and builds numbered filler text of a wanted minimum size.
 */
#include "support/text_lines.h"

namespace testing_support {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    // Only the line feed is dropped, so "a\r\nb" gives "a\r" and "b".
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string ManyLines(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "line " + std::to_string(i) + " of a text to convert\r\n";
  }
  return text;
}

}  // namespace testing_support
