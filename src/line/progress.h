// The progress line on standard error while a person watches it: bytes
// moved of the total, the rate, the time left; redrawn at most a few
// times a second and cleared before the program's last line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace line {

// 65536 as "65,536".
std::string Grouped(uint64_t value);

class Progress {
 public:
  // Shown only when standard error is a terminal.
  Progress(std::string_view program, uint64_t total);
  void Show(uint64_t delivered);
  void Clear();

 private:
  std::string program_;
  uint64_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_drawn_;
};

}  // namespace line
