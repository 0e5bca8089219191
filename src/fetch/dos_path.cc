#include "fetch/dos_path.h"

#include <optional>

#include "plumbing/dos_names.h"

namespace fetch {
namespace {

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

}  // namespace

PathRefusal CheckDosPath(std::string_view text, DosPath& path, std::string& why) {
  std::string rest = plumbing::UpperCased(text);
  std::string name;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    name = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  if (rest.starts_with('\\')) {
    name += '\\';
    rest.erase(0, 1);
  }
  while (true) {
    const size_t slash = rest.find('\\');
    const std::string part = rest.substr(0, slash);
    const bool last = slash == std::string::npos;
    if (!last && (part == "." || part == "..")) {
      name += part + "\\";
      rest.erase(0, slash + 1);
      continue;
    }
    const size_t dot = part.find('.');
    if (last && plumbing::IsDeviceName(part.substr(0, dot))) {
      why = "'" + part + "' names a DOS device, which L would read instead of a file";
      return PathRefusal::kDevice;
    }
    const std::optional<std::string> checked = plumbing::CheckedDosName(part, why);
    if (!checked) {
      why = "'" + part + "' is no DOS name: " + why;
      return PathRefusal::kNoName;
    }
    name += *checked;
    if (last) {
      path = {name, *checked};
      break;
    }
    name += '\\';
    rest.erase(0, slash + 1);
  }
  const plumbing::NameWritten written = plumbing::NameDebugWrites(path.last);
  if (!written.rename_command.empty()) {
    why = path.last + " is loaded by L as a program, not as its bytes: on DOS, type REN " + path.last + " " +
          written.name + " first, and fetch " + written.name;
    return PathRefusal::kProgram;
  }
  return PathRefusal::kNone;
}

std::string DefaultFileName(const DosPath& path) {
  std::string lower = path.last;
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

}  // namespace fetch
