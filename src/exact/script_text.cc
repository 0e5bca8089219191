// Script and batch file texts.
#include "exact/script_text.h"

#include <algorithm>

#include "plumbing/hex.h"

namespace exact {
namespace {

constexpr size_t kRowBytes = 16;
constexpr size_t kWriteStart = 0x100;
constexpr size_t kLongestCommandLine = 127;
constexpr std::string_view kLineEnd = "\r\n";
using plumbing::Hex;
using plumbing::kHexDigits;
using plumbing::kMostHexDigits;
using plumbing::PutHex;

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

// The whole row made in a buffer and added at once.
void AddRow(std::string& text, size_t address, std::string_view bytes) {
  char row[2 + kMostHexDigits + kRowBytes * 3 + kLineEnd.size()];
  char* at = row;
  *at++ = 'E';
  *at++ = ' ';
  at = PutHex(at, address);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    *at++ = ' ';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0x0F];
  }
  at = std::copy(kLineEnd.begin(), kLineEnd.end(), at);
  text.append(row, static_cast<size_t>(at - row));
}

bool AllZero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char ch) { return ch == '\0'; });
}

}  // namespace

std::string ScriptFor(std::string_view bytes, std::string_view name) {
  constexpr size_t kLongestRow = 7 + kRowBytes * 3 + 2;  // "E FFF0" and CR LF
  std::string text;
  text.reserve((bytes.size() / kRowBytes + 1) * kLongestRow + 64);
  const bool filled = bytes.find('\0') != std::string_view::npos;
  if (filled) AddLine(text, "F 100 FFFF 0");
  for (size_t offset = 0; offset < bytes.size(); offset += kRowBytes) {
    const std::string_view row = bytes.substr(offset, kRowBytes);
    if (filled && AllZero(row)) continue;
    AddRow(text, kWriteStart + offset, row);
  }
  AddLine(text, "N " + std::string(name));
  AddLine(text, "RCX");
  AddLine(text, Hex(bytes.size()));
  AddLine(text, "W");
  AddLine(text, "Q");
  return text;
}

std::string BatchFileFor(const std::vector<std::string>& scripts, const std::vector<std::string>& parts,
                         std::string_view name) {
  std::string text;
  for (const std::string& script : scripts) AddLine(text, "DEBUG < " + script);
  // COPY /B P01+P02 NAME makes NAME; each COPY /B NAME+P03+P04 after it
  // appends to NAME.
  const std::string target(name);
  std::string copy;
  int copies = 0;
  const auto add_copy = [&] {
    AddLine(text, copies == 0 ? copy + " " + target : copy);
    ++copies;
  };
  for (const std::string& part : parts) {
    const size_t target_room = copies == 0 ? 1 + target.size() : 0;
    if (!copy.empty() && copy.size() + 1 + part.size() + target_room > kLongestCommandLine) {
      add_copy();
      copy.clear();
    }
    if (copy.empty()) {
      copy = copies == 0 ? "COPY /B " + part : "COPY /B " + target + "+" + part;
    } else {
      copy += "+" + part;
    }
  }
  if (!copy.empty()) add_copy();
  for (const std::string& part : parts) AddLine(text, "DEL " + part);
  return text;
}

}  // namespace exact
