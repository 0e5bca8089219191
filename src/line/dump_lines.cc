#include "line/dump_lines.h"

#include "line/registers.h"

#include <string>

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

bool IsUpperHexDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

char Shown(uint8_t value, bool free_generation) {
  const uint8_t shown = free_generation ? value : static_cast<uint8_t>(value & 0x7F);
  return shown >= 0x20 && shown <= 0x7E ? static_cast<char>(shown) : '.';
}

std::string Word(uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string word(4, '0');
  for (int i = 3; i >= 0; --i, value = static_cast<uint16_t>(value >> 4)) word[i] = kDigits[value & 0xF];
  return word;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadExactDumpLine(std::string_view text, uint16_t segment, uint16_t offset,
                                                      size_t count, bool free_generation) {
  // The text column: after one blank (free) or three (old) past the values.
  const size_t text_column = kFirstValueColumn + 3 * kValuesALine + (free_generation ? 0 : 2);
  if (count == 0 || count > kValuesALine || text.size() != text_column + count) return std::nullopt;
  if (text.substr(0, 11) != Word(segment) + ":" + Word(offset) + "  ") return std::nullopt;
  std::vector<uint8_t> values;
  for (size_t i = 0; i < kValuesALine; ++i) {
    const size_t column = kFirstValueColumn + 3 * i;
    const std::string_view digits = text.substr(column, 2);
    if (i < count) {
      if (!IsUpperHexDigit(digits[0]) || !IsUpperHexDigit(digits[1])) return std::nullopt;
      values.push_back(static_cast<uint8_t>(*ParseHexWord(digits)));
    } else if (digits != "  ") {
      return std::nullopt;
    }
    // The '-' stands after the eighth column always in the free generation,
    // and in the old one when a ninth value follows.
    const bool dash = i == 7 && (free_generation || count > 8);
    const char after = text[column + 2];
    if (after != (dash ? '-' : ' ')) return std::nullopt;
  }
  for (size_t i = kFirstValueColumn + 3 * kValuesALine; i < text_column; ++i) {
    if (text[i] != ' ') return std::nullopt;
  }
  for (size_t i = 0; i < count; ++i) {
    if (text[text_column + i] != Shown(values[i], free_generation)) return std::nullopt;
  }
  return values;
}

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
