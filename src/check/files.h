// Reading the script whole and the original as it goes, and writing the
// report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "check/comparison.h"

namespace check {

// A script of the most bytes DEBUG can hold is under 250 KiB, and the file it
// re-creates under 64 KiB; files past these sizes are refused, a regular file
// by its size before it is read.
inline constexpr size_t kLongestScript = size_t{4} << 20;
inline constexpr size_t kLongestOriginal = size_t{64} << 20;

struct FileRead {
  bool ok = false;
  std::string bytes;
  std::string error;  // "NAME: why", when not ok
};

// The script whole. "-" reads standard input. A name that is not there is
// looked for without regard to ASCII letter case in its directory, as the
// DOS tool looks names up.
FileRead ReadScript(const std::string& path);

struct OriginalRead {
  bool ok = false;
  std::string error;  // "NAME: why", when not ok
  Original original;  // the file, or with dos_line_ends its CR LF form
  // Without dos_line_ends, the start of the file's CR LF form where that
  // differs from the file, so that the report can point to it.
  std::optional<FileStart> as_dos_text;
};

// The original, read once as it goes, looked up as ReadScript looks up the
// script; with `dos_line_ends`, each LF without a CR before it is read as
// CR LF.
OriginalRead ReadOriginalFile(const std::string& path, bool dos_line_ends);

// Text for a descriptor, gathered and written in blocks, so that a report of
// any length is never held whole. After a failure nothing more is written.
class BufferedOutput {
 public:
  explicit BufferedOutput(int fd) : fd_(fd) {}

  void Add(std::string_view text);
  // Writes what is gathered; false when this or an earlier write failed.
  bool Flush();
  int error() const { return error_; }  // the errno of the failure, 0 for none

 private:
  static constexpr size_t kBlockSize = 65536;

  int fd_;
  std::string gathered_;
  int error_ = 0;
};

}  // namespace check
