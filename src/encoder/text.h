// Texts: byte strings of 0 to 32,767 bytes, all held in one text storage of a
// fixed size. A text that would grow past its limit fails with ErrorCode 5;
// storage that cannot supply room fails with ErrorCode 14.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

inline constexpr size_t kMaxTextLength = 32767;
// Room for a previous line of 32,766 bytes, the next one held twice while it is
// read, and every other text of the run.
inline constexpr size_t kTextStorageBytes = 131072;

class TextStorage {
 public:
  explicit TextStorage(Runtime& runtime, size_t capacity = kTextStorageBytes)
      : runtime_(runtime), capacity_(capacity) {}
  TextStorage(const TextStorage&) = delete;
  TextStorage& operator=(const TextStorage&) = delete;

  // Fails with ErrorCode 14 unless room for n more bytes is free.
  void CheckRoom(size_t n) {
    if (used_ > capacity_ || n > capacity_ - used_) FailForRoom();
  }
  // Takes room for n bytes or fails with ErrorCode 14.
  void Reserve(size_t n) {
    CheckRoom(n);
    used_ += n;
  }
  void Release(size_t n) { used_ -= n; }
  // A text's value of `old_length` bytes replaced by one of `new_length`:
  // the new value's room is taken while the old one's is still held, as a
  // string assignment does, and only then is the old room given back.
  void Replace(size_t old_length, size_t new_length) {
    CheckLength(new_length);
    Reserve(new_length);
    Release(old_length);
  }
  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  // A new size; the room texts already hold stays counted.
  void SetCapacity(size_t capacity) { capacity_ = capacity; }
  // Fails with ErrorCode 5 when a text of n bytes would be too long.
  void CheckLength(size_t n) {
    if (n > kMaxTextLength) FailForLength();
  }

 private:
  [[noreturn]] void FailForRoom();
  [[noreturn]] void FailForLength();

  Runtime& runtime_;
  size_t capacity_;
  size_t used_ = 0;
};

// A byte string held in a text storage; every new value follows
// TextStorage::Replace.
class Text {
 public:
  explicit Text(TextStorage& storage) : storage_(&storage) {}
  Text(TextStorage& storage, std::string_view bytes);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  void Assign(std::string_view bytes);
  void Append(std::string_view bytes) {
    storage_->Replace(bytes_.size(), bytes_.size() + bytes.size());
    bytes_.append(bytes);
  }
  // Takes `bytes` as the new value, for a caller that has made sure of the
  // room for it: the old value's room is given back first. `bytes` is left
  // empty, with the old value's capacity for its next use.
  void TakeBytes(std::string& bytes);

  std::string_view view() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  bool operator==(std::string_view other) const { return bytes_ == other; }
  TextStorage& storage() const { return *storage_; }

 private:
  TextStorage* storage_;
  std::string bytes_;
};

}  // namespace hexscrib
