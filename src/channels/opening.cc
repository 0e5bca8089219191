#include "channels/opening.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>

#include "channels/failure.h"

namespace hexscrib {
namespace {

char UpperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 0x20) : ch; }

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool IsBadNameCharacter(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20) return true;
  static constexpr std::string_view kBad = "\"+,:;<=>[]|";
  return kBad.find(ch) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Builds the full name one character at a time, with the part-by-part rules.
class FullNameBuilder {
 public:
  void Store(char ch) {
    if (full_.size() + 1 > kMaxFullNameLength) RaiseFailure(err::kBadFileName);
    full_.push_back(ch);
  }
  void StoreText(std::string_view text) {
    for (const char ch : text) Store(ch);
  }
  // Called once the drive, its colon, the root separator and any current
  // directory are stored.
  void BeginParts() { StartPart(); }

  void TakeCharacter(char ch) {
    if (IsSeparator(ch)) {
      if (leading_dots_ > 0) {
        RemoveDotsPart();
      } else {
        Store(ch);
      }
      StartPart();
      return;
    }
    if (leading_dots_ > 0) {
      if (ch != '.' || leading_dots_ == 2) RaiseFailure(err::kBadFileName);
      ++leading_dots_;
      Store(ch);
      return;
    }
    if (ch == '.') {
      if (base_length_ == 0) {
        leading_dots_ = 1;
      } else {
        if (in_extension_) RaiseFailure(err::kBadFileName);
        in_extension_ = true;
      }
      Store(ch);
      return;
    }
    if (IsBadNameCharacter(ch)) RaiseFailure(err::kBadFileName);
    if (ch == '*' || ch == '?') wildcard_ = true;
    if (!in_extension_) {
      if (base_length_ < 8) {
        Store(ch);
        ++base_length_;
        return;
      }
      Store('.');
      in_extension_ = true;
    }
    if (extension_length_ < 3) {
      Store(ch);
      ++extension_length_;
    }
  }

  // A last part "." or ".." counts as if a separator followed it.
  NormalisedName Finish() {
    if (leading_dots_ > 0) {
      RemoveDotsPart();
      StartPart();
    }
    return NormalisedName{full_, wildcard_};
  }

 private:
  // Drive letter, colon and the root separator.
  static constexpr size_t kRootLength = 3;

  void StartPart() {
    part_start_ = full_.size();
    leading_dots_ = 0;
    base_length_ = 0;
    extension_length_ = 0;
    in_extension_ = false;
    wildcard_ = false;
  }

  // "." goes with its separator; ".." takes the part in front of it along.
  void RemoveDotsPart() {
    full_.erase(part_start_);
    if (leading_dots_ == 1) return;
    if (full_.size() <= kRootLength) RaiseFailure(err::kBadFileName);
    size_t cut = full_.size() - 1;  // the separator that ends the part in front
    while (cut > kRootLength && !IsSeparator(full_[cut - 1])) --cut;
    full_.erase(cut);
  }

  std::string full_;
  size_t part_start_ = 0;
  int leading_dots_ = 0;
  size_t base_length_ = 0;
  size_t extension_length_ = 0;
  bool in_extension_ = false;
  bool wildcard_ = false;
};

// ---- opening by the system's file functions ----

bool IsSharingOrLockViolation() {
  if (dos::Dos().MajorVersion() < 3) return false;
  const uint16_t extended = dos::Dos().ExtendedError();
  return extended == dos::exterr::kSharingViolation || extended == dos::exterr::kLockViolation;
}

ErrorCode AccessDeniedCode() {
  return IsSharingOrLockViolation() ? err::kPermissionDenied : err::kPathFileAccessError;
}

[[noreturn]] void RaiseOpenFailure(const dos::Status& status, ErrorCode other_code) {
  if (status.kind == dos::Status::Kind::kCritical) RaiseFailure(CriticalErrorCode(status));
  RaiseFailure(other_code);
}

ErrorCode ReadOpenCode(uint16_t system_code) {
  if (system_code == dos::syserr::kPathNotFound) return err::kPathNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode();
  return err::kFileNotFound;
}

ErrorCode WriteOpenCode(uint16_t system_code) {
  if (system_code == dos::syserr::kPathNotFound) return err::kPathNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode();
  return err::kTooManyFiles;
}

ErrorCode WriteReopenCode(uint16_t system_code) {
  if (system_code == dos::syserr::kFileNotFound) return err::kFileNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode();
  return err::kTooManyFiles;
}

ErrorCode CreateCode(uint16_t system_code) {
  if (system_code == dos::syserr::kAccessDenied) {
    if (dos::Dos().MajorVersion() < 3) return err::kTooManyFiles;
    return dos::Dos().ExtendedError() == dos::exterr::kCannotMake ? err::kTooManyFiles
                                                                  : err::kPathFileAccessError;
  }
  if (system_code == dos::syserr::kFileNotFound) return err::kFileNotFound;
  return err::kTooManyFiles;
}

// Closes a handle the system gave out before an open fails after all.
[[noreturn]] void CloseAndRaise(dos::Handle handle, ErrorCode code) {
  dos::Dos().Close(handle);
  RaiseFailure(code);
}

std::unique_ptr<ChannelRecord> MakeRecord(int number, Direction direction, uint16_t buffer_size) {
  try {
    auto record = std::make_unique<ChannelRecord>();
    record->number = number;
    record->direction = direction;
    record->buffer_size = buffer_size;
    record->buffer.resize(buffer_size);
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void SetChannelUp(dos::Handle handle, const std::string& full_name, int number,
                  Direction direction) {
  std::unique_ptr<ChannelRecord> record = MakeRecord(number, direction, kDiskBufferSize);
  if (record == nullptr) CloseAndRaise(handle, err::kOutOfMemory);
  record->handle = handle;
  record->has_handle = true;
  record->name = full_name;
  uint16_t info = 0;
  const dos::Status asked = dos::Dos().GetDeviceInfo(handle, info);
  if (!asked.ok()) CloseAndRaise(handle, err::kDeviceIoError);
  if ((info & dos::devinfo::kCharacterDevice) != 0) {
    record->character_device = true;
    record->console_input = (info & dos::devinfo::kConsoleInput) != 0;
    record->console_output = (info & dos::devinfo::kConsoleOutput) != 0;
    const auto raw_info = static_cast<uint16_t>((info | dos::devinfo::kRaw) & 0x00FF);
    if (!dos::Dos().SetDeviceInfo(handle, raw_info).ok()) CloseAndRaise(handle, err::kDeviceIoError);
    record->raw = true;
    record->buffer_size = 1;
    record->buffer.resize(1);
  } else if (direction == Direction::kWriting) {
    record->truncate_pending = true;
  }
  channel_list.Add(std::move(record));
}

void OpenDiskForReading(const std::string& full_name, int number) {
  dos::Handle handle = 0;
  const dos::Status opened = dos::Dos().Open(full_name, dos::Access::kRead, handle);
  if (!opened.ok()) RaiseOpenFailure(opened, ReadOpenCode(opened.code));
  SetChannelUp(handle, full_name, number, Direction::kReading);
}

bool IsDiskFile(dos::Handle handle) {
  uint16_t info = 0;
  if (!dos::Dos().GetDeviceInfo(handle, info).ok()) return true;
  return (info & dos::devinfo::kCharacterDevice) == 0;
}

void CreateAndReopen(const std::string& full_name, int number) {
  dos::DosServices& services = dos::Dos();
  dos::Handle handle = 0;
  const dos::Status created = services.Create(full_name, 0x00, handle);
  if (!created.ok()) RaiseOpenFailure(created, CreateCode(created.code));
  const dos::Status closed = services.Close(handle);
  if (!closed.ok()) RaiseOpenFailure(closed, err::kTooManyFiles);
  const dos::Status reopened = services.Open(full_name, dos::Access::kWrite, handle);
  if (!reopened.ok()) RaiseOpenFailure(reopened, WriteReopenCode(reopened.code));
  SetChannelUp(handle, full_name, number, Direction::kWriting);
}

void OpenDiskForWriting(const std::string& full_name, int number) {
  if (channel_list.HoldsFileNamed(full_name)) RaiseFailure(err::kFileAlreadyOpen);
  dos::Handle handle = 0;
  const dos::Status opened = dos::Dos().Open(full_name, dos::Access::kWrite, handle);
  if (opened.ok()) {
    // A file that was there before this run is never emptied or changed,
    // even one that could not be read and so passed the probe.
    if (IsDiskFile(handle)) CloseAndRaise(handle, err::kPermissionDenied);
    SetChannelUp(handle, full_name, number, Direction::kWriting);
    return;
  }
  if (opened.kind == dos::Status::Kind::kRefused && opened.code == dos::syserr::kFileNotFound) {
    CreateAndReopen(full_name, number);
    return;
  }
  RaiseOpenFailure(opened, WriteOpenCode(opened.code));
}

// ---- the named devices ----

struct DeviceRow {
  std::string_view prefix;
  NamedDevice device;
};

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

bool AllowsReading(NamedDevice device) {
  return device == NamedDevice::kKybd || device == NamedDevice::kCom1 ||
         device == NamedDevice::kCom2;
}

bool AllowsWriting(NamedDevice device) {
  return device != NamedDevice::kKybd;
}

bool IsSerialPort(NamedDevice device) {
  return device == NamedDevice::kCom1 || device == NamedDevice::kCom2;
}

void AddDeviceChannel(int number, Direction direction, NamedDevice device,
                      std::optional<dos::Handle> handle, bool raw) {
  std::unique_ptr<ChannelRecord> record = MakeRecord(number, direction, 1);
  if (record == nullptr) {
    if (handle) CloseAndRaise(*handle, err::kOutOfMemory);
    RaiseFailure(err::kOutOfMemory);
  }
  record->device = device;
  record->character_device = true;
  record->raw = raw;
  if (handle) {
    record->handle = *handle;
    record->has_handle = true;
    uint16_t info = 0;
    if (dos::Dos().GetDeviceInfo(*handle, info).ok() &&
        (info & dos::devinfo::kCharacterDevice) != 0) {
      record->console_input = (info & dos::devinfo::kConsoleInput) != 0;
      record->console_output = (info & dos::devinfo::kConsoleOutput) != 0;
    }
  }
  channel_list.Add(std::move(record));
}

void OpenNamedDevice(const DeviceName& name, int number, Direction direction) {
  const NamedDevice device = name.device;
  if (device == NamedDevice::kPipe) RaiseFailure(err::kDeviceUnavailable);
  const bool allowed = direction == Direction::kReading ? AllowsReading(device) : AllowsWriting(device);
  if (!allowed) RaiseFailure(err::kBadFileMode);
  dos::DosServices& services = dos::Dos();
  dos::Handle handle = 0;
  switch (device) {
    case NamedDevice::kKybd:
      AddDeviceChannel(number, direction, device, std::nullopt, true);
      return;
    case NamedDevice::kScrn:
      if (!services.ScreenAvailable()) RaiseFailure(err::kDeviceUnavailable);
      AddDeviceChannel(number, direction, device, std::nullopt, true);
      return;
    case NamedDevice::kCons:
      if (!services.OpenConsoleOutput(handle).ok()) RaiseFailure(err::kDeviceUnavailable);
      AddDeviceChannel(number, direction, device, handle, false);
      return;
    default:
      break;
  }
  if (IsSerialPort(device)) {
    const std::optional<dos::SerialSettings> settings = ParseSerialSettings(name.option_text);
    if (!settings) RaiseFailure(err::kBadFileName);
    if (channel_list.HoldsDevice(device)) RaiseFailure(err::kFileAlreadyOpen);
    const int port = device == NamedDevice::kCom1 ? 1 : 2;
    if (!services.OpenSerialPort(port, *settings, handle).ok()) RaiseFailure(err::kDeviceUnavailable);
    AddDeviceChannel(number, direction, device, handle, true);
    return;
  }
  const std::optional<bool> raw = ParsePrinterRaw(name.option_text);
  if (!raw) RaiseFailure(err::kBadFileName);
  const int printer = static_cast<int>(device) - static_cast<int>(NamedDevice::kLpt1) + 1;
  if (!services.OpenPrinter(printer, handle).ok()) RaiseFailure(err::kDeviceUnavailable);
  AddDeviceChannel(number, direction, device, handle, *raw);
}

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

NormalisedName NormaliseFileName(std::string_view name) {
  FullNameBuilder builder;
  std::string_view rest = name;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = UpperCase(name[0]);
    rest = name.substr(2);
  } else {
    drive = static_cast<char>('A' + dos::Dos().CurrentDrive());
  }
  builder.Store(drive);
  builder.Store(':');
  if (rest.empty() || !IsSeparator(rest.front())) {
    std::string directory;
    const auto drive_number = static_cast<uint8_t>(static_cast<unsigned char>(drive) - 'A' + 1);
    if (!dos::Dos().CurrentDirectory(drive_number, directory).ok()) {
      RaiseFailure(err::kDeviceUnavailable);
    }
    builder.Store('\\');
    builder.StoreText(directory);
    if (!directory.empty() && directory.back() != '\\') builder.Store('\\');
    builder.BeginParts();
  } else {
    builder.Store(rest.front());
    rest.remove_prefix(1);
    builder.BeginParts();
  }
  for (const char ch : rest) builder.TakeCharacter(UpperCase(ch));
  return builder.Finish();
}

std::optional<DeviceName> ParseDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  std::string prefix;
  for (size_t i = 0; i < 4; ++i) prefix.push_back(UpperCase(name[i]));
  for (const DeviceRow& row : kDeviceTable) {
    if (row.prefix == prefix) return DeviceName{row.device, name.substr(5)};
  }
  return std::nullopt;
}

std::optional<dos::SerialSettings> ParseSerialSettings(std::string_view option_text) {
  dos::SerialSettings settings;
  std::array<std::string_view, 4> parts{};
  size_t count = 0;
  std::string_view rest = option_text;
  while (true) {
    if (count == parts.size()) return std::nullopt;
    const size_t comma = rest.find(',');
    parts[count++] = TrimBlanks(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Each part is optional from the right: an empty part may only end the text.
  if (count == 1 && parts[0].empty()) return settings;
  for (size_t i = 0; i < count; ++i) {
    if (parts[i].empty()) return std::nullopt;
  }
  static constexpr uint32_t kSpeeds[] = {50,   75,   110,  134,  150,   200,   300,   600,
                                         1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600,
                                         115200};
  uint32_t speed = 0;
  if (!ParseNumber(parts[0], speed)) return std::nullopt;
  if (std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) == std::end(kSpeeds)) {
    return std::nullopt;
  }
  settings.speed = speed;
  if (count > 1) {
    if (parts[1].size() != 1) return std::nullopt;
    const char parity = UpperCase(parts[1][0]);
    if (std::string_view("NEOSM").find(parity) == std::string_view::npos) return std::nullopt;
    settings.parity = parity;
  }
  if (count > 2) {
    uint32_t bits = 0;
    if (!ParseNumber(parts[2], bits) || bits < 5 || bits > 8) return std::nullopt;
    settings.data_bits = static_cast<uint8_t>(bits);
  }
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

std::optional<bool> ParsePrinterRaw(std::string_view option_text) {
  const std::string_view trimmed = TrimBlanks(option_text);
  if (trimmed.empty()) return false;
  if (trimmed.size() == 3 && UpperCase(trimmed[0]) == 'B' && UpperCase(trimmed[1]) == 'I' &&
      UpperCase(trimmed[2]) == 'N') {
    return true;
  }
  return std::nullopt;
}

void OpenChannel(std::string_view name, int number, Direction direction) {
  if (name.empty()) RaiseFailure(err::kBadFileNameOrNumber);
  const std::optional<DeviceName> device = ParseDeviceName(name);
  NormalisedName normalised;
  if (!device) {
    normalised = NormaliseFileName(name);
    if (normalised.wildcard_in_last_part) RaiseFailure(err::kBadFileName);
  }
  if (number <= 0 || number > 255) RaiseFailure(err::kBadFileNameOrNumber);
  if (channel_list.Find(number) != nullptr) RaiseFailure(err::kFileAlreadyOpen);
  if (device) {
    OpenNamedDevice(*device, number, direction);
  } else if (direction == Direction::kReading) {
    OpenDiskForReading(normalised.full_name, number);
  } else {
    OpenDiskForWriting(normalised.full_name, number);
  }
}

}  // namespace hexscrib
