// Short texts: a row's tokens and an E row, never longer than 64 bytes. They
// are counted in the text storage like every text, but keep their bytes in a
// buffer of their own, so that adding a token costs a few instructions.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "encoder/text.h"

namespace hexscrib {

class ShortText {
 public:
  static constexpr size_t kCapacity = 64;

  explicit ShortText(TextStorage& storage) : storage_(&storage) {}
  ~ShortText() { storage_->Release(size_); }
  ShortText(const ShortText&) = delete;
  ShortText& operator=(const ShortText&) = delete;

  // As for every text, the new value's room is taken before the old value's
  // is given back. Past its capacity a short text fails as a text does past
  // its longest.
  void Assign(std::string_view bytes) {
    Hold(bytes.size());
    if (!bytes.empty()) std::memcpy(chars_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  void Append(std::string_view bytes) {
    const size_t length = size_ + bytes.size();
    Hold(length);
    if (!bytes.empty()) std::memcpy(chars_ + size_, bytes.data(), bytes.size());
    size_ = length;
  }

  // Room to write at the end of the text: at least kCapacity + 4 - size()
  // bytes, all of which may be written; what AppendWritten then takes in
  // becomes part of the text.
  char* unused() { return chars_ + size_; }
  static constexpr size_t kBufferBytes = kCapacity + 4;
  // The text's buffer, all kBufferBytes of it readable.
  const char* buffer() const { return chars_; }

  // The `count` bytes written at unused() join the text, as appending them
  // one piece after another would leave it: `longest_step` is the most room
  // any of those appends would hold (the new length while the old one is
  // still held). When that does not fit, the caller must append piece by
  // piece instead, so that the failure comes where it would.
  bool FitsInSteps(size_t longest_step) const {
    const TextStorage& texts = *storage_;
    return texts.used() <= texts.capacity() && longest_step <= texts.capacity() - texts.used();
  }
  void AppendWritten(size_t count) {
    Hold(size_ + count);
    size_ += count;
  }

  // Four characters copied whatever the length, as a token's buffer holds them.
  void AppendToken(const char (&chars)[4], size_t length) {
    Hold(size_ + length);
    std::memcpy(chars_ + size_, chars, 4);
    size_ += length;
  }

  std::string_view view() const { return {chars_, size_}; }
  // The text followed by CR LF, which are put in the room behind it; they are
  // not part of the text.
  std::string_view ViewWithLineEnd() {
    chars_[size_] = '\r';
    chars_[size_ + 1] = '\n';
    return {chars_, size_ + 2};
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(std::string_view other) const { return view() == other; }
  TextStorage& storage() const { return *storage_; }

 private:
  void Hold(size_t length) {
    storage_->CheckLength(length > kCapacity ? kMaxTextLength + 1 : length);
    storage_->Reserve(length);
    storage_->Release(size_);
  }

  TextStorage* storage_;
  size_t size_ = 0;
  char chars_[kBufferBytes];  // room for a token's padding past the end
};

}  // namespace hexscrib
