// Opening channels: disk names made into full drive-and-path names, the
// program's named devices, and the system's answers turned into ErrorCodes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channels/channel.h"
#include "dos/dos_services.h"

namespace hexscrib {

inline constexpr size_t kMaxFullNameLength = 129;

struct NormalisedName {
  std::string full_name;
  bool wildcard_in_last_part = false;
};

struct DeviceName {
  NamedDevice device = NamedDevice::kNone;
  std::string_view option_text;
};

// Succeeds, leaving the channel in the channel list, or raises the failure.
void OpenChannel(std::string_view name, int number, Direction direction);

// Fails with 64 for a name that breaks the naming rules, 68 for a relative
// name on a drive that does not exist.
NormalisedName NormaliseFileName(std::string_view name);

// The named device a name stands for, if any.
std::optional<DeviceName> ParseDeviceName(std::string_view name);

// COM settings: speed[,parity[,data bits[,stop bits]]], each part optional
// from the right; nullopt when malformed.
std::optional<dos::SerialSettings> ParseSerialSettings(std::string_view option_text);

// LPT option text: blanks only for text transfer, or BIN with optional blanks
// for raw transfer; nullopt when it is anything else.
std::optional<bool> ParsePrinterRaw(std::string_view option_text);

}  // namespace hexscrib
