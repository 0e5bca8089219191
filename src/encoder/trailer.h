// The script's closing commands and the completion report.
#pragma once

#include <string_view>

namespace hexscrib {

// The rights notice shown in the completion banner and on the usage screen.
inline constexpr std::string_view kRightsNotice = "(c) 2026 the HEXSCRIB developers. Free to copy.";

// N + InFile, RCX, the length, W, Q and an empty line, each to OutFile and to
// the console.
void WriteTrailer(std::string_view in_file);
// The banner, an empty line and the summary, on the console only.
void ReportCompletion(std::string_view in_file, std::string_view out_file);

}  // namespace hexscrib
