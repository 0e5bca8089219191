// The files a run created, which alone it may ever cut. The descriptor of a
// new file is kept when the program closes it right after creating it, and
// handed back when the program opens the same name for writing: nothing can
// be put in the file's place in between.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/errno_codes.h"

namespace dos {

class CreatedFiles {
 public:
  CreatedFiles() = default;
  ~CreatedFiles() { CloseKept(); }
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;

  void Note(const std::string& full_name, int fd);
  // The kept descriptor of a file created under this full name, if any.
  std::optional<int> Reopen(const std::string& full_name);
  // True when the close of fd is the one right after the creation: the
  // descriptor is kept instead of closed.
  bool KeepOnClose(int fd);
  // Whether fd stands for a file this run created.
  bool Holds(int fd) const;
  // The descriptors kept and never asked for again are closed.
  void CloseKept();

 private:
  struct File {
    std::string full_name;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool kept = false;      // closed by the program, still open here
    bool reopened = false;  // handed back once; the next close is real
  };

  std::vector<File> files_;
};

}  // namespace dos
