#include "line/dump_lines.h"

#include "line/registers.h"

namespace line {
namespace {

constexpr size_t kFirstValueColumn = 11;
constexpr size_t kValuesALine = 16;

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// One line, its bytes added to `bytes`; false when it is not a dump line.
bool ParseLine(std::string_view text, std::vector<DumpedByte>& bytes) {
  if (text.size() < kFirstValueColumn || text[4] != ':') return false;
  const std::optional<uint16_t> segment = ParseHexWord(text.substr(0, 4));
  const std::optional<uint16_t> offset = ParseHexWord(text.substr(5, 4));
  if (!segment || !offset || text[9] != ' ' || text[10] != ' ') return false;
  bool any = false;
  for (size_t i = 0; i < kValuesALine; ++i) {
    const size_t column = kFirstValueColumn + 3 * i;
    if (column + 2 > text.size()) break;
    const char high = text[column];
    const char low = text[column + 1];
    if (high == ' ' && low == ' ') {
      // Blanks before the first byte asked for (free generation), or the end of a short last line.
      continue;
    }
    if (!IsHexDigit(high) || !IsHexDigit(low)) break;
    const char after = column + 2 < text.size() ? text[column + 2] : ' ';
    if (after != ' ' && !(i == 7 && after == '-')) return false;
    const auto value = static_cast<uint8_t>(*ParseHexWord(text.substr(column, 2)));
    bytes.push_back({*segment, static_cast<uint16_t>(*offset + i), value});
    any = true;
  }
  return any;
}

}  // namespace

std::optional<std::vector<DumpedByte>> ParseDump(std::string_view reply) {
  std::vector<DumpedByte> bytes;
  while (!reply.empty()) {
    const size_t end = reply.find('\n');
    std::string_view text = reply.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!text.empty() && !ParseLine(text, bytes)) return std::nullopt;
    if (end == std::string_view::npos) break;
    reply.remove_prefix(end + 1);
  }
  return bytes;
}

}  // namespace line
