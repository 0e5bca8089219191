// A serial port set up for the program's COM devices: the line settings,
// raw transfer, flow control off and modem lines ignored. Its input ends
// after a stretch of silence (device_file.h).
#pragma once

#include <string>

#include "dos/errno_codes.h"

namespace dos {

// A serial port's input ends after this long without a byte.
inline constexpr int kSerialSilenceMs = 5000;

// Opens the port's device with the settings; the port's own settings are
// recorded and put back when it closes and at the end.
DosReport OpenSerialDescriptor(const std::string& path, const SerialSettings& settings, int& fd);

}  // namespace dos
