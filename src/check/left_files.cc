/*
 * Keeps one record for each name, upper-cased for the lookup, in the order the names first appear;
 * by_name_ holds indexes into files_, so a later write of a known name updates its record in
 * place.
 */
#include "check/left_files.h"

namespace check {
namespace {

std::string Key(std::string_view name) {
  std::string key(name);
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return key;
}

}  // namespace

bool LeftFiles::NoteWrite(const Write& write) {
  ++writes_;
  const std::string key = Key(write.name);
  auto found = by_name_.find(key);
  if (found == by_name_.end()) {
    // The write is already counted by now, and names followed before still get updates.
    if (files_.size() == kMostFilesFollowed) return false;
    found = by_name_.emplace(key, files_.size()).first;
    files_.emplace_back();
  }
  LeftFile& file = files_[found->second];
  file.name = write.name;
  ++file.writes;
  file.last_write = writes_;
  file.last_line = write.line;
  file.size = write.bytes.size();
  return true;
}

LeftFile* LeftFiles::Find(std::string_view name) {
  const auto found = by_name_.find(Key(name));
  return found == by_name_.end() ? nullptr : &files_[found->second];
}

// Order, line numbers and letter case don't matter. Keys are unique within each side, so equal
// counts and a one-way lookup are enough.
bool LeftFiles::SameAs(const LeftFiles& other) const {
  if (files_.size() != other.files_.size()) return false;
  for (const LeftFile& file : files_) {
    const auto found = other.by_name_.find(Key(file.name));
    if (found == other.by_name_.end()) return false;
    const LeftFile& theirs = other.files_[found->second];
    if (theirs.writes != file.writes || theirs.size != file.size || theirs.sha256 != file.sha256) return false;
  }
  return true;
}

}  // namespace check
