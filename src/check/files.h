// Reading the script and the original whole, writing the report, and creating
// the -o file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace check {

// A script of the most bytes DEBUG can hold is under 250 KiB, and the file it
// re-creates under 64 KiB; files past these sizes are refused rather than
// held in memory.
inline constexpr size_t kLongestScript = size_t{4} << 20;
inline constexpr size_t kLongestOriginal = size_t{64} << 20;

struct FileRead {
  bool ok = false;
  std::string bytes;
  std::string error;  // "NAME: why", when not ok
};

// "-" reads standard input; more than `longest` bytes is an error. A name
// that is not there is looked for without regard to ASCII letter case in its
// directory, as the DOS tool looks names up.
FileRead ReadWholeFile(const std::string& path, size_t longest);

// A new file at `path`, which must not exist, made whole or not at all: its
// bytes go to a new file of another name in the same directory, which takes
// the name `path` only once it is complete and only where nothing is (a link
// in its place is not followed). Until then, and whenever it is dropped
// unplaced, that file is removed.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  ~PendingFile() { Discard(); }
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Each returns 0 or the errno of the failure.
  int Create();
  int Write(std::string_view bytes);
  // Closed, then moved to `path`.
  int Place();
  // A placed file is removed again, as the run that made it failed.
  void Withdraw();

  const std::string& path() const { return path_; }

 private:
  void Discard();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool placed_ = false;
  int slot_ = -1;  // where a signal finds temporary_ to remove it
};

// Installed first thing by a program that makes PendingFiles: a signal that
// ends the process (the interrupt key, SIGTERM, SIGHUP, SIGQUIT) removes
// every temporary file not yet placed before it ends the process.
void RemovePendingFilesOnSignals();

// Makes `path` a file of `bytes` through a PendingFile. Empty on success,
// else "NAME: why".
std::string CreateNewFile(const std::string& path, std::string_view bytes);

// How CreateNewFile gives its complete file the name `path` where the file
// system will not rename without replacing: a hard link, then the temporary
// name removed. Fails with EEXIST, following nothing, when anything is at
// `path`, and then leaves `temporary` to the caller. 0 or the errno.
int LinkIntoPlace(const std::string& temporary, const std::string& path);

// Writes all of `bytes` to the descriptor; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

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
