// The program's named devices: a name whose fifth character is a colon and
// whose first four are KYBD, SCRN, CONS, COM1, COM2, LPT1 to LPT3 or PIPE;
// the directions each allows, and their option texts.
#pragma once

#include <optional>
#include <string_view>

#include "channels/channel.h"
#include "dos/dos_services.h"

namespace hexscrib {

struct DeviceName {
  NamedDevice device = NamedDevice::kNone;
  std::string_view option_text;  // what follows the colon
};

// The named device a name stands for, if any.
std::optional<DeviceName> ParseDeviceName(std::string_view name);

bool AllowsReading(NamedDevice device);
bool AllowsWriting(NamedDevice device);

// COM settings: speed[,parity[,data bits[,stop bits]]], each part optional
// from the right; nullopt when malformed.
std::optional<dos::SerialSettings> ParseSerialSettings(std::string_view option_text);

// LPT option text: blanks only for text transfer, or BIN with optional blanks
// for raw transfer; nullopt when it is anything else.
std::optional<bool> ParsePrinterRaw(std::string_view option_text);

}  // namespace hexscrib
