// DOS names and drives mapped onto the Linux file system.
#include "dos/linux_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dos/ascii.h"

namespace dos {
namespace {

DosReport Ok() { return {Status::Ok(), exterr::kNone}; }

DosReport InvalidDrive() { return {Status::Refused(syserr::kInvalidDrive), exterr::kInvalidDrive}; }

DosReport FileNotFound() { return {Status::Refused(syserr::kFileNotFound), exterr::kFileNotFound}; }

DosReport PathNotFound() { return {Status::Refused(syserr::kPathNotFound), exterr::kPathNotFound}; }

// DOS's own device names stand for devices in every directory, whatever the
// extension.
const char* DevicePathFor(std::string_view last_part) {
  const std::string_view base = last_part.substr(0, last_part.find('.'));
  struct Row {
    std::string_view name;
    const char* path;
  };
  static constexpr Row kDevices[] = {
      {"NUL", "/dev/null"},    {"CON", "/dev/tty"},     {"AUX", "/dev/ttyS0"},
      {"COM1", "/dev/ttyS0"},  {"COM2", "/dev/ttyS1"},  {"COM3", "/dev/ttyS2"},
      {"COM4", "/dev/ttyS3"},  {"PRN", "/dev/lp0"},     {"LPT1", "/dev/lp0"},
      {"LPT2", "/dev/lp1"},    {"LPT3", "/dev/lp2"},
  };
  for (const Row& row : kDevices) {
    if (SameIgnoringAsciiCase(base, row.name)) return row.path;
  }
  return nullptr;
}

// The entry of a directory that matches a name without regard to case; the
// first in byte order when several do. Returns 0, ENOENT when no entry
// matches, or why the directory could not be listed.
int FindEntryIgnoringCase(const std::string& directory, std::string_view name, std::string& found) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return errno;
  bool any = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (!SameIgnoringAsciiCase(entry_name, name)) continue;
    if (!any || entry_name < found) found = entry_name;
    any = true;
  }
  closedir(listing);
  return any ? 0 : ENOENT;
}

std::vector<std::string_view> SplitParts(std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

DosReport ResolveDosName(std::string_view full_name, bool for_create, ResolvedName& resolved) {
  resolved = ResolvedName{};
  if (full_name.size() < 2 || full_name[1] != ':' || AsciiUpper(full_name[0]) != 'A' + kDriveC) {
    return InvalidDrive();
  }
  const std::string_view rest = full_name.substr(2);
  const std::vector<std::string_view> parts = SplitParts(rest);
  const bool ends_in_separator = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
  if (!parts.empty() && !ends_in_separator) {
    if (const char* device_path = DevicePathFor(parts.back())) {
      resolved.path = device_path;
      resolved.device = true;
      return Ok();
    }
  }
  std::string current;  // empty stands for the root
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size() && !ends_in_separator;
    std::string candidate = current + "/" + std::string(parts[i]);
    if (last && for_create) {
      current = candidate;
      break;
    }
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) {
      if (errno != ENOENT) return ReportForErrno(errno, FailedCall::kOpen, false);
      std::string found;
      const int listed = FindEntryIgnoringCase(current.empty() ? "/" : current, parts[i], found);
      if (listed == ENOENT) return last ? FileNotFound() : PathNotFound();
      if (listed != 0) return ReportForErrno(listed, FailedCall::kOpen, false);
      candidate = current + "/" + found;
    }
    if (!last && (stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
      return PathNotFound();
    }
    current = candidate;
  }
  resolved.path = current.empty() ? "/" : current;
  if (ends_in_separator && resolved.path != "/") resolved.path += "/";
  return Ok();
}

DosReport DosCurrentDirectory(uint8_t drive, std::string& directory) {
  if (drive != 0 && drive != kDriveC + 1) return InvalidDrive();
  char* working = getcwd(nullptr, 0);
  if (working == nullptr) return ReportForErrno(errno, FailedCall::kOther, false);
  directory = working + 1;  // without the leading separator
  std::free(working);
  std::replace(directory.begin(), directory.end(), '/', '\\');
  return Ok();
}

}  // namespace dos
