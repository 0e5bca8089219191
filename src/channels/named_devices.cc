// The named devices and their option texts.
#include "channels/named_devices.h"

#include <algorithm>
#include <array>
#include <string>

#include "dos/ascii.h"

namespace hexscrib {
namespace {

// Recognises device names such as "COM1:9600,N,8,1" and reads the options behind the colon. The
// name is first split into a device and its raw option text; the serial and printer parsers then
// take that text separately and do not check which device it came with. They raise no failure: an
// empty optional means the text was not accepted, and the caller decides what follows.
struct DeviceRow {
  std::string_view prefix;
  NamedDevice device;
};

// Prefixes must be four upper-case characters, because the lookup compares them with exactly that
// much of the upper-cased name.
constexpr std::array<DeviceRow, 9> kDeviceTable = {{
    {"KYBD", NamedDevice::kKybd},
    {"SCRN", NamedDevice::kScrn},
    {"CONS", NamedDevice::kCons},
    {"COM1", NamedDevice::kCom1},
    {"COM2", NamedDevice::kCom2},
    {"LPT1", NamedDevice::kLpt1},
    {"LPT2", NamedDevice::kLpt2},
    {"LPT3", NamedDevice::kLpt3},
    {"PIPE", NamedDevice::kPipe},
}};

constexpr uint32_t kSpeeds[] = {50,   75,   110,  134,  150,   200,   300,   600,  1200,
                                1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Six digits are enough for 115200 and keep the value at 999999 or less, so it cannot overflow.
// Leading zeros count as digits. On a bad character the value may already be partly built.
bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint32_t>(ch - '0');
  }
  return true;
}

}  // namespace

std::optional<DeviceName> ParseDeviceName(std::string_view name) {
  // The colon is required: "LPT1:" is a device with empty options, while "LPT1" is not a device
  // here.
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  const std::string prefix = dos::AsciiUpper(name.substr(0, 4));
  for (const DeviceRow& row : kDeviceTable) {
    // The option text is a view into the caller's name, so that name must outlive the result.
    if (row.prefix == prefix) return DeviceName{row.device, name.substr(5)};
  }
  return std::nullopt;
}

bool AllowsReading(NamedDevice device) {
  return device == NamedDevice::kKybd || IsSerialPort(device);
}

bool AllowsWriting(NamedDevice device) { return device != NamedDevice::kKybd; }

std::optional<dos::SerialSettings> ParseSerialSettings(std::string_view option_text) {
  dos::SerialSettings settings;
  std::array<std::string_view, 4> parts{};
  size_t count = 0;
  std::string_view rest = option_text;
  while (true) {
    // Tested before storing, so a fifth part is refused even when empty, as in "9600,N,8,1,".
    if (count == parts.size()) return std::nullopt;
    const size_t comma = rest.find(',');
    parts[count++] = TrimBlanks(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Each part is optional from the right: an empty part may only end the text.
  if (count == 1 && parts[0].empty()) return settings;
  // Past that case an empty part is refused wherever it stands: "9600,,8" fails, and so does
  // "9600,".
  for (size_t i = 0; i < count; ++i) {
    if (parts[i].empty()) return std::nullopt;
  }
  uint32_t speed = 0;
  if (!ParseNumber(parts[0], speed)) return std::nullopt;
  if (std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) == std::end(kSpeeds)) {
    return std::nullopt;
  }
  settings.speed = speed;
  if (count > 1) {
    if (parts[1].size() != 1) return std::nullopt;
    const char parity = dos::AsciiUpper(parts[1][0]);
    if (std::string_view("NEOSM").find(parity) == std::string_view::npos) return std::nullopt;
    settings.parity = parity;
  }
  if (count > 2) {
    uint32_t bits = 0;
    if (!ParseNumber(parts[2], bits) || bits < 5 || bits > 8) return std::nullopt;
    settings.data_bits = static_cast<uint8_t>(bits);
  }
  // Stop bits are counted in halves so that 1.5 fits a whole number: "1.5" becomes 3. The text is
  // compared directly because ParseNumber accepts digits only.
  if (count > 3) {
    if (parts[3] == "1") {
      settings.stop_halves = 2;
    } else if (parts[3] == "1.5") {
      settings.stop_halves = 3;
    } else if (parts[3] == "2") {
      settings.stop_halves = 4;
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

// The result has three states: false for blank text, true for BIN in either case, empty for
// anything else. Test has_value() before the value, since an accepted text can still hold false.
std::optional<bool> ParsePrinterRaw(std::string_view option_text) {
  const std::string_view trimmed = TrimBlanks(option_text);
  if (trimmed.empty()) return false;
  if (dos::SameIgnoringAsciiCase(trimmed, "BIN")) return true;
  return std::nullopt;
}

}  // namespace hexscrib
