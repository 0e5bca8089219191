// DOS names and drives mapped onto the Linux file system.
#include "dos/linux_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dos/ascii.h"

namespace dos {
namespace {

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

DosReport Ok() { return {Status::Ok(), exterr::kNone}; }

DosReport InvalidDrive() { return {Status::Refused(syserr::kInvalidDrive), exterr::kInvalidDrive}; }

DosReport FileNotFound() { return {Status::Refused(syserr::kFileNotFound), exterr::kFileNotFound}; }

DosReport PathNotFound() { return {Status::Refused(syserr::kPathNotFound), exterr::kPathNotFound}; }

bool SameDirectory(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

// "OUT." is OUT with an empty extension, the same name to DOS.
std::string_view WithoutEmptyExtension(std::string_view part) {
  if (part.size() > 1 && part.back() == '.' && part != "..") part.remove_suffix(1);
  return part;
}

// The entry of a directory that matches a name without regard to case; the
// first in byte order when several do. Returns 0, ENOENT when no entry
// matches, or why the directory could not be listed. The listing is read
// straight into a buffer on the stack: a DIR stream would allocate and fill
// 32 KiB of fresh memory for a directory that takes a few hundred bytes.
int FindEntryIgnoringCase(int directory_fd, std::string_view name, std::string& found) {
  const int listing_fd = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return errno;
  alignas(dirent64) char entries[8192];
  bool any = false;
  int error = 0;
  while (true) {
    const ssize_t got = getdents64(listing_fd, entries, sizeof entries);
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const std::string_view entry_name = entry->d_name;
      if (!SameIgnoringAsciiCase(entry_name, name)) continue;
      if (!any || entry_name < found) found = entry_name;
      any = true;
    }
  }
  ::close(listing_fd);
  if (error != 0) return error;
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

std::string JoinPath(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(entry);
  return path;
}

// The directory a name starts from: the root, or for a name that begins
// with k markers the working directory's ancestor that k markers stand for.
DosReport OpenStartDirectory(const WorkingDirectory& working, size_t markers,
                             ResolvedName& resolved) {
  if (markers == 0) {
    resolved.directory_fd = ::open("/", kDirectoryFlags);
    resolved.path.push_back('/');
  } else {
    if (working.fd() < 0 || markers > static_cast<size_t>(working.levels())) return PathNotFound();
    // The path stays empty for the working directory itself.
    for (size_t level = markers; level < static_cast<size_t>(working.levels()); ++level) {
      resolved.path.append(resolved.path.empty() ? ".." : "/..");
    }
    const char* start = resolved.path.empty() ? "." : resolved.path.c_str();
    resolved.directory_fd = openat(working.fd(), start, kDirectoryFlags);
  }
  if (resolved.directory_fd < 0) return ReportForErrno(errno, FailedCall::kOpen, false);
  return Ok();
}

}  // namespace

WorkingDirectory::WorkingDirectory() : fd_(::open(".", kDirectoryFlags)) {
  if (fd_ < 0) return;
  // Count the levels up to the root, where ".." is the directory itself.
  struct stat here {};
  if (fstat(fd_, &here) != 0) return;
  std::string up = "..";
  while (levels_ < kMaxMarkers) {
    struct stat parent {};
    if (fstatat(fd_, up.c_str(), &parent, 0) != 0 || SameDirectory(parent, here)) break;
    ++levels_;
    here = parent;
    up.append("/..");
  }
}

WorkingDirectory::~WorkingDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WorkingDirectory::DosForm() const {
  std::string form;
  for (int level = 0; level < levels_; ++level) {
    if (level > 0) form.push_back('\\');
    form.append(kWorkingDirectoryMarker);
  }
  return form;
}

ResolvedName::~ResolvedName() { Clear(); }

void ResolvedName::Clear() {
  if (directory_fd >= 0) ::close(directory_fd);
  directory_fd = -1;
  entry.clear();
  path.clear();
  device = false;
}

DosReport ResolveDosName(const WorkingDirectory& working, std::string_view full_name,
                         bool for_create, ResolvedName& resolved) {
  resolved.Clear();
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
  size_t first = 0;
  while (first < parts.size() && parts[first] == kWorkingDirectoryMarker) ++first;
  const DosReport started = OpenStartDirectory(working, first, resolved);
  if (!started.status.ok()) return started;
  resolved.entry.assign(1, '.');  // the directory itself, until a last part names an entry
  for (size_t i = first; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size() && !ends_in_separator;
    const std::string_view part = WithoutEmptyExtension(parts[i]);
    std::string found(part);
    if (!(last && for_create)) {
      struct stat info {};
      if (fstatat(resolved.directory_fd, found.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return ReportForErrno(errno, FailedCall::kOpen, false);
        const int listed = FindEntryIgnoringCase(resolved.directory_fd, part, found);
        if (listed == ENOENT) return last ? FileNotFound() : PathNotFound();
        if (listed != 0) return ReportForErrno(listed, FailedCall::kOpen, false);
      }
    }
    if (last) {
      resolved.entry = found;
      resolved.path = JoinPath(resolved.path, found);
      break;
    }
    const int next = openat(resolved.directory_fd, found.c_str(), kDirectoryFlags);
    if (next < 0) return PathNotFound();
    ::close(resolved.directory_fd);
    resolved.directory_fd = next;
    resolved.path = JoinPath(resolved.path, found);
  }
  if (resolved.entry == "." && resolved.path.empty()) resolved.path.assign(1, '.');
  return Ok();
}

DosReport DosCurrentDirectory(const WorkingDirectory& working, uint8_t drive,
                              std::string& directory) {
  if (drive != 0 && drive != kDriveC + 1) return InvalidDrive();
  if (working.fd() < 0) return PathNotFound();
  directory = working.DosForm();
  return Ok();
}

}  // namespace dos
