// The texts a test expects the program to write: script lines and rows, the
// trailer, the completion report, the usage screen and the fatal report.
// Written out here by hand, not taken from the program, so that a changed
// byte in the program shows as a failed test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/usage_screen.h"

namespace testing_support {

// "HEXSCRIB.EXE v1.04[DOS] (c) 2026 ...", without a line end.
inline constexpr std::string_view kCompletionBanner =
    "HEXSCRIB.EXE v1.04[DOS] (c) 2026 the HEXSCRIB developers. Free to copy.";

// The closing prompt as it reaches the standard output, line ends included.
inline constexpr std::string_view kClosingPrompt = "\r\nHit any key to return to system\r\n";

// Every line followed by CR LF.
std::string Lines(const std::vector<std::string>& lines);

// An E row with its line end: "E " + the address in hex + " " + the tokens.
std::string ERow(uint32_t address, std::string_view tokens);
// The E row of sixteen 41h bytes at row `index`; RowsOfA gives rows 0 to count - 1.
std::string RowOfA(int index);
std::string RowsOfA(int count);

// The six closing script lines for InFile and the size text.
std::string TrailerFor(const std::string& in_file, const std::string& size);
// The banner, an empty line and the summary, each with CR LF.
std::string CompletionReport(const std::string& in_file, const std::string& out_file);

// Whether `output` is exactly the fatal report for the text of an ErrorCode,
// with any address of the form XXXX:XXXX; an empty text stands for any text.
testing::AssertionResult IsFatalReport(std::string_view output, std::string_view text);

}  // namespace testing_support
