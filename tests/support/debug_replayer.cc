#include "support/debug_replayer.h"

#include <array>
#include <cstdint>
#include <optional>

namespace testing_support {
namespace {

constexpr size_t kOlderDebugLineLimit = 79;

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A hex value of at most four digits, as DEBUG takes them.
std::optional<uint32_t> HexValue(std::string_view word) {
  if (word.empty() || word.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (const char ch : word) {
    value <<= 4;
    if (ch >= '0' && ch <= '9') {
      value |= static_cast<uint32_t>(ch - '0');
    } else if (ch >= 'A' && ch <= 'F') {
      value |= static_cast<uint32_t>(ch - 'A' + 10);
    } else if (ch >= 'a' && ch <= 'f') {
      value |= static_cast<uint32_t>(ch - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool EndsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char ch = name[name.size() - suffix.size() + i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
    if (ch != suffix[i]) return false;
  }
  return true;
}

}  // namespace

DebugReplay ReplayDebugScript(std::string_view script) {
  DebugReplay replay;
  std::array<uint8_t, 0x10000> memory{};
  std::string name;
  uint32_t cx = 0;
  bool cx_value_next = false;
  size_t start = 0;
  while (start < script.size() && !replay.quit) {
    const size_t end = script.find("\r\n", start);
    if (end == std::string_view::npos) {
      replay.errors.push_back("line without CR LF at offset " + std::to_string(start));
      break;
    }
    const std::string_view line = script.substr(start, end - start);
    start = end + 2;
    if (line.find('\n') != std::string_view::npos) replay.errors.push_back("LF inside a line");
    if (line.size() > kOlderDebugLineLimit) ++replay.overlong_lines;
    if (cx_value_next) {
      cx_value_next = false;
      const std::vector<std::string_view> words = Words(line);
      if (words.empty()) continue;  // CX keeps its value
      const std::optional<uint32_t> value = HexValue(words[0]);
      if (!value) {
        replay.errors.push_back("RCX value refused: " + std::string(line));
      } else {
        cx = *value;
      }
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const char command = static_cast<char>(words[0][0] & ~0x20);
    if (command == 'E' && words[0].size() == 1) {
      if (words.size() < 2) {
        replay.errors.push_back("E without address");
        continue;
      }
      const std::optional<uint32_t> address = HexValue(words[1]);
      if (!address) {
        replay.errors.push_back("E address refused: " + std::string(words[1]));
        continue;
      }
      if (*address + (words.size() - 2) > 0x10000) {
        replay.errors.push_back("E row past FFFF");
        continue;
      }
      std::vector<uint8_t> values;
      bool refused = false;
      for (size_t i = 2; i < words.size(); ++i) {
        const std::optional<uint32_t> value = HexValue(words[i]);
        if (!value || *value > 0xFF) {
          refused = true;
          break;
        }
        values.push_back(static_cast<uint8_t>(*value));
      }
      if (refused) {
        replay.errors.push_back("E value refused: " + std::string(line));
        continue;
      }
      for (size_t i = 0; i < values.size(); ++i) memory[*address + i] = values[i];
    } else if (command == 'N') {
      const std::string_view rest = line.substr(line.find_first_of("Nn") + 1);
      const std::vector<std::string_view> name_words = Words(rest);
      name = name_words.empty() ? std::string() : std::string(name_words[0]);
    } else if (command == 'R' && words[0].size() == 3 && (words[0][1] & ~0x20) == 'C' &&
               (words[0][2] & ~0x20) == 'X') {
      cx_value_next = true;
    } else if (command == 'W' && words[0].size() == 1) {
      if (EndsWithIgnoringCase(name, ".EXE") || EndsWithIgnoringCase(name, ".HEX")) {
        replay.errors.push_back("EXE and HEX files cannot be written");
        continue;
      }
      const size_t length = std::min<size_t>(cx, memory.size() - 0x100);
      replay.written[name] = std::string(reinterpret_cast<const char*>(memory.data()) + 0x100, length);
    } else if (command == 'Q' && words[0].size() == 1) {
      replay.quit = true;
    } else {
      replay.errors.push_back("unknown command: " + std::string(line));
    }
  }
  return replay;
}

}  // namespace testing_support
