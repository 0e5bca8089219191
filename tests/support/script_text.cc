/*
 * Builds the script and report text that tests work with, its lines ended by CR LF, and checks the
 * form of a fatal error report. The row helpers build on one another, so the layout of a row is
 * set in one place.
 */
#include "support/script_text.h"

#include <cstdio>

namespace testing_support {

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

std::string ERow(uint32_t address, std::string_view tokens) {
  // Eight hex digits, the most a 32-bit address needs, and the closing null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(address));
  std::string row = "E ";
  row.append(hex).append(" ").append(tokens).append("\r\n");
  return row;
}

std::string RowOfA(int index) {
  std::string tokens;
  for (int i = 0; i < 16; ++i) tokens.append("41 ");
  // Sixteen bytes a row: index 0 gives address 100, index 1 gives 110, index 16 gives 200. The
  // last token leaves a space before the CR LF.
  return ERow(static_cast<uint32_t>(0x100 + 16 * index), tokens);
}

std::string RowsOfA(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += RowOfA(i);
  return rows;
}

std::string TrailerFor(const std::string& in_file, const std::string& size) {
  return Lines({"N" + in_file, "RCX", size, "W", "Q", ""});
}

std::string CompletionReport(const std::string& in_file, const std::string& out_file) {
  return Lines({std::string(kCompletionBanner), "", in_file + " converted to " + out_file});
}

testing::AssertionResult IsFatalReport(std::string_view output, std::string_view text) {
  constexpr std::string_view kMiddle = " in line No line number in module HEXSCRIB at address ";
  const auto failure = [&output](std::string_view why) {
    return testing::AssertionFailure() << why << ": "
                                       << testing::PrintToString(std::string(output));
  };
  if (output.substr(0, 2) != "\r\n") return failure("does not start with CR LF");
  const size_t middle = output.find(kMiddle);
  if (middle == std::string_view::npos) return failure("no fixed middle part");
  const std::string_view shown = output.substr(2, middle - 2);
  // An empty expected text accepts whatever text is there, as long as there is some.
  if (text.empty() ? shown.empty() : shown != text) return failure("wrong text");
  const std::string_view rest = output.substr(middle + kMiddle.size());
  // Nine characters of address and CR LF make 11, so output after the report fails too. 0001:2A3F
  // passes; 0001:2a3f does not.
  if (rest.size() != 11 || rest.substr(9) != "\r\n") return failure("no address and CR LF");
  for (size_t i = 0; i < 9; ++i) {
    const char ch = rest[i];
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    if (i == 4 ? ch != ':' : !hex) return failure("address not XXXX:XXXX in upper-case hex");
  }
  return testing::AssertionSuccess();
}

}  // namespace testing_support
