// DOS names on Linux: drive C: is the Linux root and its current directory the
// working directory; each part of a full name is looked up exactly first, then
// without regard to ASCII letter case; DOS's own device names stand for Linux
// devices in every directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/errno_codes.h"

namespace dos {

struct ResolvedName {
  std::string path;     // the Linux path
  bool device = false;  // a DOS device name (NUL, CON, AUX, COMn, PRN, LPTn)
};

// The Linux path a full DOS name stands for. For a name to be created the last
// part is taken exactly as given.
DosReport ResolveDosName(std::string_view full_name, bool for_create, ResolvedName& resolved);

// Function 47h: the current directory of a drive (0 = the current one, 3 = C:),
// without the drive and without a leading backslash.
DosReport DosCurrentDirectory(uint8_t drive, std::string& directory);

}  // namespace dos
