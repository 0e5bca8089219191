// DOS names on Linux: drive C: is the Linux root; each part of a full name is
// looked up exactly first, then without regard to ASCII letter case; a part
// with an empty extension ("OUT.") is the name without its dot; DOS's own
// device names stand for Linux devices in every directory.
//
// The working directory is shown to the DOS side as a short current
// directory of its own: one marker part "|" for each level below the root
// (at most 32), so "C:\|\|\|\A.TXT" is A.TXT in the working directory and
// "C:\|\|\B.TXT" is B.TXT in its parent. "|" cannot stand in a DOS name, so
// no name a user types can be taken for it. Names in the working directory
// are opened from a descriptor of it, whatever its Linux path holds (a
// backslash, any length, bytes DOS cannot hold).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/errno_codes.h"

namespace dos {

inline constexpr std::string_view kWorkingDirectoryMarker = "|";
inline constexpr int kMaxMarkers = 32;  // 63 characters, within DOS's 64

class WorkingDirectory {
 public:
  // A descriptor of the working directory as it is at the start of the run.
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  int fd() const { return fd_; }
  // Its levels below the root, at most kMaxMarkers.
  int levels() const { return levels_; }
  // The DOS form: the markers joined by backslashes; empty at the root.
  std::string DosForm() const;

 private:
  int fd_ = -1;
  int levels_ = 0;
};

// Where a full name leads: a directory and the name of an entry in it, or
// a device's path.
class ResolvedName {
 public:
  ResolvedName() = default;
  ~ResolvedName();
  ResolvedName(const ResolvedName&) = delete;
  ResolvedName& operator=(const ResolvedName&) = delete;
  void Clear();

  // The directory holding the entry (owned), or -1 for a device.
  int directory_fd = -1;
  // The entry within it, "." for the directory itself.
  std::string entry;
  // The Linux path as resolved: absolute from the root, or relative to the
  // working directory; for a device its path.
  std::string path;
  bool device = false;  // a DOS device name (NUL, CON, AUX, COMn, PRN, LPTn)
};

// The entry a full DOS name stands for. For a name to be created the last
// part is taken exactly as given.
DosReport ResolveDosName(const WorkingDirectory& working, std::string_view full_name,
                         bool for_create, ResolvedName& resolved);

// Function 47h: the current directory of a drive (0 = the current one, 3 = C:),
// without the drive and without a leading backslash.
DosReport DosCurrentDirectory(const WorkingDirectory& working, uint8_t drive,
                              std::string& directory);

}  // namespace dos
