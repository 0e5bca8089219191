#include "encoder/text.h"

#include <utility>

#include "channels/failure.h"

namespace hexscrib {

TextStorage text_storage;

void TextStorage::Reserve(size_t n) {
  if (used_ > capacity_ || n > capacity_ - used_) RaiseFailure(err::kOutOfStringSpace);
  used_ += n;
}

void TextStorage::Release(size_t n) { used_ -= n; }

namespace {

// Room for a text, checked against the longest text first.
std::string MakeHeldBytes(std::string_view bytes) {
  if (bytes.size() > kMaxTextLength) RaiseFailure(err::kIllegalFunctionCall);
  text_storage.Reserve(bytes.size());
  return std::string(bytes);
}

}  // namespace

Text::Text(std::string_view bytes) : bytes_(MakeHeldBytes(bytes)) {}

Text::Text(const Text& other) : bytes_(MakeHeldBytes(other.bytes_)) {}

Text::Text(Text&& other) noexcept : bytes_(std::exchange(other.bytes_, std::string())) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) Assign(other.bytes_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    text_storage.Release(bytes_.size());
    bytes_ = std::exchange(other.bytes_, std::string());
  }
  return *this;
}

Text::~Text() { text_storage.Release(bytes_.size()); }

// The new value's room is taken while the old value's room is still held.
void Text::Assign(std::string_view bytes) {
  if (bytes.size() > kMaxTextLength) RaiseFailure(err::kIllegalFunctionCall);
  text_storage.Reserve(bytes.size());
  text_storage.Release(bytes_.size());
  bytes_.assign(bytes);
}

void Text::Append(std::string_view bytes) {
  const size_t length = bytes_.size() + bytes.size();
  if (length > kMaxTextLength) RaiseFailure(err::kIllegalFunctionCall);
  text_storage.Reserve(length);
  text_storage.Release(bytes_.size());
  bytes_.append(bytes);
}

}  // namespace hexscrib
