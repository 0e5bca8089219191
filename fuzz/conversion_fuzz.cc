// Any bytes as InFile, read in requests cut to any sizes: the script that a
// whole run writes re-creates, when DEBUG replays it, exactly the bytes of
// the lines the reading rules below give, each ended by CR LF; its RCX value
// is their length; and its E rows hold at most sixteen values each, at 100h
// plus sixteen times the row's number, with the tokens of those bytes.
//
// Input: one byte k, then k % 9 bytes that are the read sizes less one (none:
// full requests), then InFile.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "fuzz_support.h"
#include "support/debug_replayer.h"

namespace {

using fuzzing::Broken;

// Keeps every line below the 32,767 bytes that end a run, and the script's
// bytes within the FF00h that DEBUG can write.
constexpr size_t kLongestInFile = 32000;
constexpr size_t kMostReadSizes = 8;

// The lines of InFile: the input ends at the first 1Ah; a line ends at a CR
// (an LF right behind it is consumed with it) or at the end; an LF stays in
// its line as data, and so does a CR right behind such an LF; NUL is dropped.
std::vector<std::string> ModelLines(std::string_view in_file) {
  in_file = in_file.substr(0, in_file.find('\x1A'));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < in_file.size()) {
    std::string line;
    bool behind_data_lf = false;
    while (i < in_file.size()) {
      const char byte = in_file[i++];
      if (byte == '\r' && !behind_data_lf) {
        if (i < in_file.size() && in_file[i] == '\n') ++i;
        break;
      }
      behind_data_lf = byte == '\n';
      if (byte != '\0') line.push_back(byte);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Hex(unsigned value) {
  char text[9];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// A byte's value without leading zeros; the line end's two values keep theirs.
std::vector<std::string> ModelTokens(const std::vector<std::string>& lines) {
  std::vector<std::string> tokens;
  for (const std::string& line : lines) {
    for (const char byte : line) tokens.push_back(Hex(static_cast<unsigned char>(byte)));
    tokens.push_back("0D");
    tokens.push_back("0A");
  }
  return tokens;
}

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

// The values of an E row at the expected address: "E ", the address in hex,
// a space, then each value followed by a space.
bool RowValues(std::string_view row, unsigned address, std::vector<std::string>& values) {
  const std::string head = "E " + Hex(address) + " ";
  if (row.substr(0, head.size()) != head || row.back() != ' ') return false;
  const std::string_view rest = row.substr(head.size(), row.size() - head.size() - 1);
  for (const std::string_view value : SplitAt(rest, " ")) values.emplace_back(value);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t size_count = data[0] % (kMostReadSizes + 1);
  if (size < 1 + size_count) return 0;
  std::vector<uint16_t> read_sizes;
  for (size_t i = 0; i < size_count; ++i) {
    read_sizes.push_back(static_cast<uint16_t>(data[1 + i] + 1));
  }
  const std::string in_file(reinterpret_cast<const char*>(data) + 1 + size_count,
                            size - 1 - size_count);
  if (in_file.size() > kLongestInFile) return 0;

  dos::FakeDos fake;
  fake.AddFile("C:\\IN.TXT", in_file);
  fake.SetReadPattern(read_sizes);
  const int status = hexscrib::RunProgram(fake, {"in.txt", "out.dbg"});
  const auto context = [&] { return "InFile " + fuzzing::Escaped(in_file); };
  if (status != 0) {
    Broken("the conversion completes", context() + " status " + std::to_string(status));
  }

  const std::vector<std::string> lines = ModelLines(in_file);
  std::string expected;
  for (const std::string& line : lines) expected.append(line).append("\r\n");
  const std::string script = fake.FileBytes("C:\\OUT.DBG");

  const testing_support::DebugReplay replay = testing_support::ReplayDebugScript(script);
  if (!replay.errors.empty() || !replay.quit) {
    Broken("DEBUG takes every line of the script",
           context() + " first error " + (replay.errors.empty() ? "none" : replay.errors.front()));
  }
  const auto written = replay.written.find("IN.TXT");
  if (written == replay.written.end() || written->second != expected) {
    Broken("the script re-creates the lines of InFile, each ended by CR LF",
           context() + " re-created " +
               (written == replay.written.end() ? "nothing" : fuzzing::Escaped(written->second)));
  }

  const std::vector<std::string_view> script_lines = SplitAt(script, "\r\n");
  std::vector<std::string> values;
  size_t rows = 0;
  for (; rows < script_lines.size() && script_lines[rows].substr(0, 2) == "E "; ++rows) {
    const std::string_view row = script_lines[rows];
    const size_t before = values.size();
    if (!RowValues(row, 0x100 + 16 * static_cast<unsigned>(rows), values)) {
      Broken("an E row stands at 100h + 16 x its number, each value followed by a space",
             context() + " row " + fuzzing::Escaped(row));
    }
    const size_t count = values.size() - before;
    if (count < 1 || count > 16) {
      Broken("an E row holds one to sixteen values", context() + " row " + fuzzing::Escaped(row));
    }
    // Only the last row may be partial: values stand at ascending addresses
    // without a gap.
    if (count != 16 && rows + 1 < script_lines.size() &&
        script_lines[rows + 1].substr(0, 2) == "E ") {
      Broken("every E row but the last holds sixteen values",
             context() + " row " + fuzzing::Escaped(row));
    }
  }
  if (values != ModelTokens(lines)) {
    Broken("the E rows hold the tokens of the lines' bytes", context());
  }

  size_t rcx = rows;
  while (rcx < script_lines.size() && script_lines[rcx] != "RCX") ++rcx;
  if (rcx + 1 >= script_lines.size()) {
    Broken("the trailer sets CX", context());
  }
  const std::string_view length = script_lines[rcx + 1];
  const bool four_hex_digits =
      !length.empty() && length.size() <= 4 &&
      length.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
  if (!four_hex_digits || std::stoul(std::string(length), nullptr, 16) != expected.size()) {
    Broken(
        "the RCX value is the length of the re-created bytes",
        context() + " RCX " + fuzzing::Escaped(length) + " for " + std::to_string(expected.size()));
  }
  return 0;
}
