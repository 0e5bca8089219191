// The files one generation of DEBUG leaves after a script: one for each name
// its W write (ASCII letter case aside, as DOS takes names), in the order of
// their first W, each as the last W of that name wrote it. A name written
// many times is one file, and only that last W needs its bytes hashed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/debug_model.h"

namespace check {

// The most names followed: far more than any script for a file writes (and
// than the root directory of a DOS disk holds), and few enough that the
// last W of each, hashed for both generations, takes well under a second
// (bench/README.md, 2027-01-01).
inline constexpr size_t kMostFilesFollowed = 1024;

struct LeftFile {
  std::string name;         // as the last W spelled it
  uint64_t writes = 0;      // how many W wrote it
  uint64_t last_write = 0;  // the generation's count of W at the last of them
  uint32_t last_line = 0;   // of that W
  uint64_t size = 0;        // what that W wrote
  std::string sha256;       // of that, once the bytes are hashed
};

class LeftFiles {
 public:
  // Notes the generation's next W; false, noting only the count, when its
  // name is new and kMostFilesFollowed names are followed already.
  bool NoteWrite(const Write& write);
  // The file of the name, or null.
  LeftFile* Find(std::string_view name);

  uint64_t writes() const { return writes_; }
  const std::vector<LeftFile>& files() const { return files_; }
  // The same files, by name, bytes and how many W wrote each.
  bool SameAs(const LeftFiles& other) const;

 private:
  std::vector<LeftFile> files_;
  std::unordered_map<std::string, size_t> by_name_;  // upper-cased name to index
  uint64_t writes_ = 0;
};

}  // namespace check
