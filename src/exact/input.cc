// Reading FILE in blocks.
#include "exact/input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace exact {
namespace {

constexpr size_t kBlockBytes = 65536;

}  // namespace

int InputReader::ReadBlock() {
  char block[kBlockBytes];
  ssize_t got = 0;
  do {
    got = read(fd_, block, sizeof block);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  if (got == 0) {
    ended_ = true;
    return 0;
  }
  pending_.erase(0, taken_);
  taken_ = 0;
  const std::string_view read_bytes(block, static_cast<size_t>(got));
  if (text_) {
    line_ends_.Convert(read_bytes, pending_);
  } else {
    pending_.append(read_bytes);
  }
  return 0;
}

// No block to copy from, whose pages would each cost a fault at first touch.
int InputReader::ReadInto(std::string& part, size_t most) {
  const size_t had = part.size();
  part.resize(most);
  ssize_t got = 0;
  do {
    got = read(fd_, part.data() + had, most - had);
  } while (got < 0 && errno == EINTR);
  const int error = got < 0 ? errno : 0;
  part.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
  if (got == 0) ended_ = true;
  return error;
}

int InputReader::ReadPart(std::string& part, size_t most) {
  part.clear();
  while (part.size() < most) {
    if (taken_ == pending_.size()) {
      if (ended_) break;
      // Without --text the bytes need no change on the way.
      const int error = text_ ? ReadBlock() : ReadInto(part, most);
      if (error != 0) return error;
      continue;
    }
    if (part.empty() && taken_ == 0 && pending_.size() <= most) {
      part.swap(pending_);  // all that is pending, handed over without a copy
      pending_.clear();
      continue;
    }
    const size_t n = std::min(most - part.size(), pending_.size() - taken_);
    part.append(pending_, taken_, n);
    taken_ += n;
  }
  return 0;
}

int InputReader::HasMore(bool& more) {
  while (taken_ == pending_.size() && !ended_) {
    if (const int error = ReadBlock(); error != 0) return error;
  }
  more = taken_ < pending_.size();
  return 0;
}

}  // namespace exact
