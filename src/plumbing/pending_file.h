// New files made whole or not at all, and a group of them given their names
// together or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plumbing {

// A new file at `path`, which must not exist: its bytes go to a new file of
// another name in the same directory, which takes the name `path` only once
// it is complete and only where nothing is (a link in its place is not
// followed). Until it is kept, the file is removed when this object is
// dropped, and by a signal that ends the program (ending_signals.h).
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  ~PendingFile() { Drop(); }
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Each returns 0 or the errno of the failure.
  int Create();
  int Write(std::string_view bytes);
  // Once the file is written: it then holds no descriptor.
  int Close();
  // Gives the closed file its name; it is still taken back until kept.
  int Place();
  // The placed file stays, whatever happens after.
  void Keep();

  const std::string& path() const { return path_; }

 private:
  void Drop();

  std::string path_;
  std::string temporary_;  // while the file has no name of its own
  int fd_ = -1;
  int slot_ = -1;  // where a signal finds the file to remove it
  bool placed_ = false;
};

// Gives every file of `files` (each written and closed) its name, then keeps
// them all at once; after a failure none is kept, and dropping them takes
// back those placed. 0, or the errno of the failure with `failed` set to the
// index of the file that failed.
int PlaceAll(std::vector<PendingFile>& files, size_t& failed);

// Makes `path` a file of `bytes` through a PendingFile. Empty on success,
// else "NAME: why".
std::string CreateNewFile(const std::string& path, std::string_view bytes);

// How a complete file takes the name `path` where the file system will not
// rename without replacing: a hard link, then the temporary name removed.
// Fails with EEXIST, following nothing, when anything is at `path`, and then
// leaves `temporary` to the caller. 0 or the errno.
int LinkIntoPlace(const std::string& temporary, const std::string& path);

}  // namespace plumbing
