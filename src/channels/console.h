// The console: the screen route when the standard output is the terminal,
// otherwise the standard-output route, chosen once at start.
#pragma once

#include <cstdint>
#include <string_view>

namespace hexscrib {

enum class ConsoleRoute : uint8_t { kScreen, kStandardOutput };

struct ConsoleState {
  ConsoleRoute route = ConsoleRoute::kStandardOutput;
  uint8_t width = 80;
  uint8_t column = 0;
  bool input_redirected = true;
  bool output_redirected = true;
};

extern ConsoleState console;

// The route, from the device information of the standard output; whether the
// standard input is redirected, from that of the standard input.
void ChooseConsoleRoute();
// The console width from the screen, and on the screen route the cursor's column.
void ExamineScreen();
// A console line: the fit test, the text on the console's route, a line end.
void WriteConsoleLine(std::string_view text);
// A line on the screen by the screen rules, whatever the console's route.
void ShowScreenLine(std::string_view text, uint8_t& column);
// Text through the single-character console output, one byte at a time.
void WriteCharacterOutput(std::string_view text);

}  // namespace hexscrib
