// The names DOS and DEBUG take: 8.3 names of the characters DOS allows, and
// none of DOS's device names, which would write to a device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumbing {

// Whether a base name (upper case, without its extension) is one of DOS's
// devices: CON, NUL, PRN, AUX, COM1 to COM4, LPT1 to LPT3, CLOCK$.
bool IsDeviceName(std::string_view base);

// ASCII letters in upper case, every other byte as it is.
std::string UpperCased(std::string_view text);

// A Linux file name (its last part) made a DOS name: ASCII letters in upper
// case; leading dots dropped; the extension is what follows the last dot;
// every character DOS does not allow in a name (a blank, a dot in the base,
// " * + , / : ; < = > ? [ \ ] | and every byte outside printable ASCII)
// dropped; the base cut to 8 characters and the extension to 3; an empty
// base becomes FILE; a device name as the base (CON, NUL, PRN, AUX, COM1 to
// COM4, LPT1 to LPT3, CLOCK$) gets a _ behind it.
std::string MakeDosName(std::string_view linux_name);

// A name given as it is to be written, in upper case and without a dot that
// ends it; nullopt when it is no valid 8.3 DOS name (then `why` says what is
// wrong).
std::optional<std::string> CheckedDosName(std::string_view name, std::string& why);

// A base name of one to eight characters, no extension, in upper case;
// nullopt when it is none (then `why` says what is wrong).
std::optional<std::string> CheckedDosBase(std::string_view base, std::string& why);

// DEBUG will not write a name ending in .EXE or .HEX: such a name is written
// with the last letter of its extension made _ (PROG.EX_).
struct NameWritten {
  std::string name;           // what the script's N line names
  std::string rename_command;  // the DOS command that gives the file its name, or empty
};
NameWritten NameDebugWrites(const std::string& dos_name);

}  // namespace plumbing
