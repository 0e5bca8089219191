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
// finished, and every other text of the run.
inline constexpr size_t kTextStorageBytes = 131072;

class TextStorage {
 public:
  explicit TextStorage(Runtime& runtime, size_t capacity = kTextStorageBytes)
      : runtime_(runtime), capacity_(capacity) {}
  TextStorage(const TextStorage&) = delete;
  TextStorage& operator=(const TextStorage&) = delete;

  // Takes room for n bytes or fails with ErrorCode 14.
  void Reserve(size_t n) {
    if (used_ > capacity_ || n > capacity_ - used_) [[unlikely]] FailForRoom();
    used_ += n;
  }
  void Release(size_t n) { used_ -= n; }
  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  // A new size; the room texts already hold stays counted.
  void SetCapacity(size_t capacity) { capacity_ = capacity; }
  // Fails with ErrorCode 5 when a text of n bytes would be too long.
  void CheckLength(size_t n) {
    if (n > kMaxTextLength) [[unlikely]] FailForLength();
  }

 private:
  [[noreturn]] void FailForRoom();
  [[noreturn]] void FailForLength();

  Runtime& runtime_;
  size_t capacity_;
  size_t used_ = 0;
};

// A byte string held in a text storage. Making a new value takes its room
// before the old value's room is given back, as a string assignment does.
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
  // The new length's room is taken before the old length's is given back.
  void Append(std::string_view bytes) {
    const size_t length = bytes_.size() + bytes.size();
    storage_->CheckLength(length);
    storage_->Reserve(length);
    storage_->Release(bytes_.size());
    bytes_.append(bytes);
  }
  // Takes the bytes of `held`, whose room the storage already counts, as the
  // new value; gives back the old value's room and leaves the old bytes in
  // `held` (emptied, its capacity kept for the next use).
  void TakeHeld(std::string& held);
  // `bytes`, whose room the storage already counts, as the new value; gives
  // back the old value's room.
  void AssignHeld(std::string_view bytes) {
    storage_->Release(bytes_.size());
    // Emptied and appended to, which costs less than a general assignment.
    bytes_.clear();
    bytes_.append(bytes);
  }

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
