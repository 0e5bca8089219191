/*
 * Gives a test a directory of its own under the system's temporary directory and removes it, with
 * its contents, when the TempDir goes out of scope. The methods turn a name into a path and pass
 * it to free functions that work on whole files. Those functions report no errors: a file or
 * directory that cannot be read comes back as empty.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/hexscrib-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only or unwritable entries behind.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Removing an entry needs write and search permission on the directory that holds it.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  WriteWholeFile(PathOf(name), bytes);
}

std::string TempDir::ReadFile(const std::string& name) const { return ReadWholeFile(PathOf(name)); }

bool TempDir::Exists(const std::string& name) const {
  struct stat info {};
  // lstat does not follow links, so a link whose target is missing still exists here.
  return lstat(PathOf(name).c_str(), &info) == 0;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) == nullptr ? path : std::string(resolved);
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(directory, failed)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator gives names in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  // The distribution is over int because the standard does not allow it over character types.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& ch : bytes) ch = static_cast<char>(byte(random));
  return bytes;
}

}  // namespace testing_support
