// The console routes and the single-character output.
#include "channels/console.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channels/failure_codes.h"

namespace hexscrib {
namespace {

bool IsConsoleDevice(Runtime& runtime, dos::Handle handle, uint16_t console_bit) {
  uint16_t info = 0;
  if (!runtime.dos.GetDeviceInfo(handle, info).ok()) return false;
  return (info & dos::devinfo::kCharacterDevice) != 0 && (info & console_bit) != 0;
}

// The text and its CR LF in one write to the standard output. How much the
// standard output took is not looked at: a console never fails a line. Only
// a critical error, as from a failing disk, counts.
void WriteStandardOutputLine(Runtime& runtime, std::string_view text) {
  std::vector<uint8_t>& line = runtime.console.line;
  if (line.size() < text.size() + 2) line.resize(text.size() + 2);
  if (!text.empty()) std::memcpy(line.data(), text.data(), text.size());
  line[text.size()] = '\r';
  line[text.size() + 1] = '\n';
  uint16_t written = 0;
  const dos::Status status =
      runtime.dos.Write(dos::kStdOutput, line.data(), static_cast<uint16_t>(text.size() + 2), written);
  RaiseIfCritical(runtime, status);
}

// Before a line of `length` bytes, a console line end when the line would
// not fit behind what the last output left on the current line.
void EndPartLine(Runtime& runtime, size_t length) {
  ConsoleState& console = runtime.console;
  if (console.column != 0 && (length >= 256 || console.column + length > console.width)) {
    if (console.route == ConsoleRoute::kScreen) {
      runtime.dos.NextScreenRow();
    } else {
      WriteStandardOutputLine(runtime, {});
    }
    console.column = 0;
  }
}

}  // namespace

void ChooseConsoleRoute(Runtime& runtime) {
  constexpr uint16_t kConsoleBits = dos::devinfo::kConsoleInput | dos::devinfo::kConsoleOutput;
  ConsoleState& console = runtime.console;
  console.output_redirected = !IsConsoleDevice(runtime, dos::kStdOutput, kConsoleBits);
  console.input_redirected = !IsConsoleDevice(runtime, dos::kStdInput, kConsoleBits);
  console.route = console.output_redirected ? ConsoleRoute::kStandardOutput : ConsoleRoute::kScreen;
}

void ExamineScreen(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  console.width = static_cast<uint8_t>(std::clamp(runtime.dos.ScreenColumns(), 1, 255));
  console.column = 0;
  if (console.route == ConsoleRoute::kScreen) {
    console.column = static_cast<uint8_t>(std::clamp(runtime.dos.CursorColumn(), 0, 255));
  }
}

void ShowScreenLine(Runtime& runtime, std::string_view text, uint8_t& column) {
  const uint8_t width = runtime.console.width;
  size_t start = 0;
  while (start < text.size()) {
    if (column >= width) {
      runtime.dos.NextScreenRow();
      column = 0;
    }
    const size_t run = std::min<size_t>(text.size() - start, width - column);
    runtime.dos.ShowOnScreen(text.substr(start, run));
    column = static_cast<uint8_t>(column + run);
    start += run;
  }
  runtime.dos.NextScreenRow();
  column = 0;
}

void WriteConsoleLine(Runtime& runtime, std::string_view text) {
  ConsoleState& console = runtime.console;
  EndPartLine(runtime, text.size());
  if (console.route == ConsoleRoute::kScreen) {
    ShowScreenLine(runtime, text, console.column);
  } else {
    WriteStandardOutputLine(runtime, text);
    console.column = 0;
  }
}

void WriteCharacterOutput(Runtime& runtime, std::string_view text) {
  for (const char ch : text) runtime.dos.ConsoleOutput(static_cast<uint8_t>(ch));
}

}  // namespace hexscrib
