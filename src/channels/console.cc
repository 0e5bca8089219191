#include "channels/console.h"

#include <algorithm>
#include <string>

#include "channels/failure.h"
#include "dos/dos_services.h"

namespace hexscrib {

ConsoleState console;

namespace {

bool IsConsoleDevice(dos::Handle handle, uint16_t console_bit) {
  uint16_t info = 0;
  if (!dos::Dos().GetDeviceInfo(handle, info).ok()) return false;
  return (info & dos::devinfo::kCharacterDevice) != 0 && (info & console_bit) != 0;
}

void WriteStandardOutputLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  uint16_t written = 0;
  const dos::Status status =
      dos::Dos().Write(dos::kStdOutput, reinterpret_cast<const uint8_t*>(line.data()),
                       static_cast<uint16_t>(line.size()), written);
  // Only a critical error counts; how much the standard output took is not looked at.
  if (status.kind == dos::Status::Kind::kCritical) RaiseFailure(CriticalErrorCode(status));
}

}  // namespace

void ChooseConsoleRoute() {
  constexpr uint16_t kConsoleBits = dos::devinfo::kConsoleInput | dos::devinfo::kConsoleOutput;
  console.output_redirected = !IsConsoleDevice(dos::kStdOutput, kConsoleBits);
  console.input_redirected = !IsConsoleDevice(dos::kStdInput, kConsoleBits);
  console.route = console.output_redirected ? ConsoleRoute::kStandardOutput : ConsoleRoute::kScreen;
}

void ExamineScreen() {
  console.width = static_cast<uint8_t>(std::clamp(dos::Dos().ScreenColumns(), 1, 255));
  console.column = 0;
  if (console.route == ConsoleRoute::kScreen) {
    console.column = static_cast<uint8_t>(std::clamp(dos::Dos().CursorColumn(), 0, 255));
  }
}

void ShowScreenLine(std::string_view text, uint8_t& column) {
  dos::DosServices& services = dos::Dos();
  size_t start = 0;
  while (start < text.size()) {
    if (column >= console.width) {
      services.NextScreenRow();
      column = 0;
    }
    const size_t run = std::min<size_t>(text.size() - start, console.width - column);
    services.ShowOnScreen(text.substr(start, run));
    column = static_cast<uint8_t>(column + run);
    start += run;
  }
  services.NextScreenRow();
  column = 0;
}

void WriteConsoleLine(std::string_view text) {
  const size_t n = text.size();
  if (console.column != 0 && (n >= 256 || console.column + n > console.width)) {
    if (console.route == ConsoleRoute::kScreen) {
      dos::Dos().NextScreenRow();
    } else {
      WriteStandardOutputLine({});
    }
    console.column = 0;
  }
  if (console.route == ConsoleRoute::kScreen) {
    ShowScreenLine(text, console.column);
  } else {
    WriteStandardOutputLine(text);
    console.column = 0;
  }
}

void WriteCharacterOutput(std::string_view text) {
  for (const char ch : text) dos::Dos().ConsoleOutput(static_cast<uint8_t>(ch));
}

}  // namespace hexscrib
