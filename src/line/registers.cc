#include "line/registers.h"

#include <array>
#include <string>
#include <utility>

namespace line {
namespace {

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The four digits after "NAME=".
std::optional<uint16_t> ValueOf(std::string_view reply, std::string_view name) {
  const std::string key = std::string(name) + "=";
  const size_t at = reply.find(key);
  if (at == std::string_view::npos || reply.size() < at + key.size() + 4) return std::nullopt;
  return ParseHexWord(reply.substr(at + key.size(), 4));
}

}  // namespace

std::optional<uint16_t> ParseHexWord(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (const char ch : text) {
    const int digit = HexValue(ch);
    if (digit < 0) return std::nullopt;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

std::optional<Registers> ParseRegisters(std::string_view reply) {
  Registers registers;
  const std::array<std::pair<std::string_view, uint16_t*>, 13> fields = {{
      {"AX", &registers.ax}, {"BX", &registers.bx}, {"CX", &registers.cx}, {"DX", &registers.dx},
      {"SP", &registers.sp}, {"BP", &registers.bp}, {"SI", &registers.si}, {"DI", &registers.di},
      {"DS", &registers.ds}, {"ES", &registers.es}, {"SS", &registers.ss}, {"CS", &registers.cs},
      {"IP", &registers.ip},
  }};
  for (const auto& [name, field] : fields) {
    const std::optional<uint16_t> value = ValueOf(reply, name);
    if (!value) return std::nullopt;
    *field = *value;
  }
  return registers;
}

}  // namespace line
