// A scoped temporary directory on the real file system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
// The names in a directory, "." and ".." left out, in byte order.
std::vector<std::string> NamesIn(const std::string& directory);
// `size` bytes of every value, the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed);
// The path with every link resolved, or the path itself when it cannot be.
std::string RealPath(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace testing_support
