// Texts and their storage.
#include "encoder/text.h"

#include <utility>

#include "channels/failure.h"

namespace hexscrib {

void TextStorage::FailForRoom() { RaiseFailure(runtime_, err::kOutOfStringSpace); }

void TextStorage::FailForLength() { RaiseFailure(runtime_, err::kIllegalFunctionCall); }

namespace {

// Room for a new text, checked against the longest text first.
std::string MakeHeldBytes(TextStorage& storage, std::string_view bytes) {
  storage.Replace(0, bytes.size());
  return std::string(bytes);
}

}  // namespace

Text::Text(TextStorage& storage, std::string_view bytes)
    : storage_(&storage), bytes_(MakeHeldBytes(storage, bytes)) {}

Text::Text(const Text& other)
    : storage_(other.storage_), bytes_(MakeHeldBytes(*other.storage_, other.bytes_)) {}

Text::Text(Text&& other) noexcept
    : storage_(other.storage_), bytes_(std::exchange(other.bytes_, std::string())) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) Assign(other.bytes_);
  return *this;
}

// The room moves with the bytes, and so does the storage that counts it.
Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    storage_->Release(bytes_.size());
    storage_ = other.storage_;
    bytes_ = std::exchange(other.bytes_, std::string());
  }
  return *this;
}

Text::~Text() { storage_->Release(bytes_.size()); }

void Text::Assign(std::string_view bytes) {
  storage_->Replace(bytes_.size(), bytes.size());
  bytes_.assign(bytes);
}

void Text::TakeBytes(std::string& bytes) {
  storage_->Release(bytes_.size());
  storage_->Reserve(bytes.size());
  bytes_.swap(bytes);
  bytes.clear();
}

}  // namespace hexscrib
