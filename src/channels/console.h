// The console: the screen route when the standard output is the terminal,
// otherwise the standard-output route, chosen once at start; and the
// single-character output that the fatal report, "*Break*" and the closing
// prompt use on either route.
#pragma once

#include <cstdint>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

// The route, from the device information of the standard output; whether the
// standard input is redirected, from that of the standard input.
void ChooseConsoleRoute(Runtime& runtime);
// The console width from the screen, and on the screen route the cursor's column.
void ExamineScreen(Runtime& runtime);
// A console line: the fit test, the text on the console's route, a line end.
void WriteConsoleLine(Runtime& runtime, std::string_view text);
// A line on the screen by the screen rules, whatever the console's route.
void ShowScreenLine(Runtime& runtime, std::string_view text, uint8_t& column);
// Text through the single-character console output, one byte at a time.
void WriteCharacterOutput(Runtime& runtime, std::string_view text);

}  // namespace hexscrib
