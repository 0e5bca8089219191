// A serial port set up for the program's COM devices: the line settings,
// raw transfer, flow control off, modem lines ignored, and input that ends
// after a stretch of silence.
#pragma once

#include "dos/errno_codes.h"

namespace dos {

// Opens /dev/ttyS(port - 1) with the settings; the port's own settings are
// recorded and put back when it closes and at the end.
DosReport OpenSerialDescriptor(int port, const SerialSettings& settings, int& fd);

}  // namespace dos
