// The command tail and its two names.
#include "front/command_line.h"

#include "dos/ascii.h"

namespace hexscrib {
namespace {

bool IsSpacesOnly(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> RebuildCommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].find_first_of("\r\n") != std::string::npos) return std::nullopt;
    if (i > 0) tail.push_back(' ');
    tail.append(arguments[i]);
    if (tail.size() > kMaxCommandTail) return std::nullopt;
  }
  return tail;
}

Text ReadCommandText(TextStorage& texts, std::string_view raw_tail) {
  size_t start = 0;
  while (start < raw_tail.size() && raw_tail[start] == ' ') ++start;
  std::string copied;
  for (size_t i = start; i < raw_tail.size(); ++i) {
    const char ch = raw_tail[i];
    if (ch == '\r' || ch == '\0') break;
    copied.push_back(dos::AsciiUpper(ch));
  }
  return Text(texts, copied);
}

std::optional<SplitNames> SplitCommandText(TextStorage& texts, std::string_view command_text) {
  if (command_text.empty()) return std::nullopt;
  std::string normalised(command_text);
  for (char& ch : normalised) {
    if (ch == '\t') ch = ' ';
  }
  const size_t space = normalised.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::string_view text = normalised;
  const std::string_view in_part = text.substr(0, space + 1);
  const std::string_view out_part = text.substr(space);
  if (IsSpacesOnly(in_part) || IsSpacesOnly(out_part)) return std::nullopt;
  return SplitNames{Text(texts, TrimSpaces(in_part)), Text(texts, TrimSpaces(out_part))};
}

}  // namespace hexscrib
