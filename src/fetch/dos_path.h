// DOSNAME as DEBUG's N takes it: an optional drive (A:) and a path of 8.3
// names parted by backslashes. A last part that is a device would have L
// read the device, the line itself; one ending in .EXE or .HEX L loads as
// a program, not as the file's bytes.
#pragma once

#include <string>
#include <string_view>

namespace fetch {

struct DosPath {
  std::string name;  // in upper case, as N is given it
  std::string last;  // its last part
};

enum class PathRefusal { kNone, kNoName, kDevice, kProgram };

// kNone with `path` set, or why DOSNAME cannot be fetched, with `why` the
// message's words.
PathRefusal CheckDosPath(std::string_view text, DosPath& path, std::string& why);

// The Linux name FILE takes by default: the last part in lower case.
std::string DefaultFileName(const DosPath& path);

}  // namespace fetch
