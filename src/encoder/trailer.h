// The script's closing commands and the completion report.
#pragma once

#include <cstdint>
#include <string_view>

#include "channels/runtime.h"
#include "encoder/text.h"

namespace hexscrib {

// N + InFile, RCX, the length, W, Q and an empty line, each to OutFile and to
// the console.
void WriteTrailer(Runtime& runtime, TextStorage& texts, std::string_view in_file,
                  int32_t byte_total);
// The banner, an empty line and the summary, on the console only.
void ReportCompletion(Runtime& runtime, TextStorage& texts, std::string_view in_file,
                      std::string_view out_file);

}  // namespace hexscrib
