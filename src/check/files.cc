// Plain POSIX reads and writes, retried on EINTR and on short counts.
#include "check/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plumbing/dos_line_ends.h"
#include "plumbing/printable.h"
#include "plumbing/write_all.h"

namespace check {
namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The directory part of `path` with its slash, empty for a name alone.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name in the same directory that matches `path`'s last part without
// regard to ASCII letter case, the first in byte order; empty when none does.
// DOS names reach this program in upper case (OUT.DBG, and IN.TXT as the
// script's N line has it) while the files were often made in lower case.
std::string NameIgnoringCase(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string_view last = std::string_view(path).substr(directory.size());
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return {};
  std::string found;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (SameIgnoringAsciiCase(name, last) && (found.empty() || name < found)) found = name;
  }
  closedir(listing);
  if (found.empty()) return {};
  return directory + found;
}

constexpr size_t kBlockBytes = 65536;

std::string LabelOf(const std::string& path) { return path == "-" ? "(standard input)" : plumbing::Printable(path); }

std::string Failure(const std::string& path, int error) { return LabelOf(path) + ": " + std::strerror(error); }

// "-" is standard input; a name that is not there is looked for ignoring
// case. -1 with errno set when nothing can be opened.
int OpenForReading(const std::string& path) {
  if (path == "-") return STDIN_FILENO;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    const std::string other = NameIgnoringCase(path);
    if (!other.empty()) fd = open(other.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) errno = ENOENT;
  }
  return fd;
}

// A file opened for reading, and closed when this goes. A regular file
// larger than `longest` is refused by its size, before anything is read.
class OpenedFile {
 public:
  OpenedFile(const std::string& path, size_t longest, const std::string& too_long) : fd_(OpenForReading(path)) {
    if (fd_ < 0) {
      error_ = Failure(path, errno);
      return;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
    size_ = static_cast<uint64_t>(info.st_size);
    if (size_ > longest) error_ = too_long;
  }
  ~OpenedFile() {
    if (fd_ > STDIN_FILENO) close(fd_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }  // of a regular file, else 0
  const std::string& error() const { return error_; }  // empty when it may be read

 private:
  int fd_;
  uint64_t size_ = 0;
  std::string error_;
};

std::string ScriptTooLong(const std::string& path) {
  return LabelOf(path) + ": longer than 4 MiB, more than this check reads: DEBUG runs a script of any length line "
                         "by line, but one that re-creates a file is under 250 KiB (E rows of the 65,280 bytes "
                         "DEBUG holds); nothing was checked";
}

std::string OriginalTooLong(const std::string& path) {
  return LabelOf(path) + ": longer than 64 MiB, far longer than a file DEBUG re-creates (65,280 bytes at most)";
}

ssize_t ReadSome(int fd, char* into, size_t most) {
  ssize_t got = 0;
  do {
    got = read(fd, into, most);
  } while (got < 0 && errno == EINTR);
  return got;
}

// The original block by block; with dos_line_ends, as its CR LF form.
// Without, the start of its CR LF form is kept beside it.
class FileBlocks final : public OriginalBytes {
 public:
  FileBlocks(int fd, bool dos_line_ends, FileStart& as_dos_text)
      : fd_(fd), dos_line_ends_(dos_line_ends), as_dos_text_(as_dos_text) {}

  std::string_view NextBlock() override {
    const ssize_t got = ReadSome(fd_, block_, sizeof block_);
    if (got < 0) error_ = errno;
    if (got <= 0) return {};
    read_ += static_cast<uint64_t>(got);
    if (read_ > kLongestOriginal) {
      too_long_ = true;
      return {};
    }
    const std::string_view block(block_, static_cast<size_t>(got));
    converted_.clear();
    line_ends_.Convert(block, converted_);
    if (dos_line_ends_) return converted_;
    as_dos_text_.Add(converted_);
    return block;
  }

  int error() const { return error_; }
  bool too_long() const { return too_long_; }

 private:
  int fd_;
  bool dos_line_ends_;
  FileStart& as_dos_text_;
  plumbing::DosLineEnds line_ends_;
  std::string converted_;
  char block_[kBlockBytes];
  uint64_t read_ = 0;
  int error_ = 0;
  bool too_long_ = false;
};

}  // namespace

FileRead ReadScript(const std::string& path) {
  const OpenedFile file(path, kLongestScript, ScriptTooLong(path));
  if (!file.error().empty()) return {false, {}, file.error()};
  FileRead script;
  // One allocation for a regular file, however it is read.
  script.bytes.reserve(static_cast<size_t>(file.size()) + 1);
  char block[kBlockBytes];
  while (true) {
    const ssize_t got = ReadSome(file.fd(), block, sizeof block);
    if (got < 0) script.error = Failure(path, errno);
    if (got <= 0) break;
    script.bytes.append(block, static_cast<size_t>(got));
    if (script.bytes.size() > kLongestScript) {
      script.error = ScriptTooLong(path);
      break;
    }
  }
  script.ok = script.error.empty();
  if (!script.ok) script.bytes = std::string();
  return script;
}

OriginalRead ReadOriginalFile(const std::string& path, bool dos_line_ends) {
  OriginalRead read_file;
  const OpenedFile file(path, kLongestOriginal, OriginalTooLong(path));
  if (!file.error().empty()) {
    read_file.error = file.error();
    return read_file;
  }
  FileStart as_dos_text;
  FileBlocks blocks(file.fd(), dos_line_ends, as_dos_text);
  read_file.original = ReadOriginal(blocks);
  if (blocks.error() != 0) {
    read_file.error = Failure(path, blocks.error());
  } else if (blocks.too_long()) {
    read_file.error = OriginalTooLong(path);
  }
  read_file.ok = read_file.error.empty();
  if (!dos_line_ends && as_dos_text.size() != read_file.original.start.size()) read_file.as_dos_text = as_dos_text;
  return read_file;
}

void BufferedOutput::Add(std::string_view text) {
  gathered_ += text;
  if (gathered_.size() >= kBlockSize) Flush();
}

bool BufferedOutput::Flush() {
  if (error_ == 0) error_ = plumbing::WriteAll(fd_, gathered_).error;
  gathered_.clear();
  return error_ == 0;
}

}  // namespace check
