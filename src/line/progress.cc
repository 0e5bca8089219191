#include "line/progress.h"

#include <unistd.h>

#include "plumbing/write_all.h"

namespace line {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// Rate and time left say nothing sound before this.
constexpr double kFirstEstimateSeconds = 1.0;

std::string Clock(uint64_t seconds) {
  const uint64_t minutes = seconds / 60;
  const uint64_t rest = seconds % 60;
  return std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace

std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

Progress::Progress(std::string_view program, uint64_t total)
    : program_(program), total_(total), shown_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

void Progress::Show(uint64_t delivered) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_drawn_ < kRedrawEvery && delivered < total_) return;
  last_drawn_ = now;
  drawn_ = true;
  std::string text = "\r" + program_ + ": " + Grouped(delivered) + " of " + Grouped(total_) + " bytes";
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (seconds >= kFirstEstimateSeconds && delivered > 0) {
    const double rate = static_cast<double>(delivered) / seconds;
    text += ", " + Grouped(static_cast<uint64_t>(rate)) + " bytes/s, " +
            Clock(static_cast<uint64_t>(static_cast<double>(total_ - delivered) / rate + 0.5)) + " left";
  }
  text += "\x1B[K";  // the rest of a longer line before it erased
  plumbing::WriteAll(STDERR_FILENO, text);
}

void Progress::Clear() {
  if (!drawn_) return;
  plumbing::WriteAll(STDERR_FILENO, "\r\x1B[K");
  drawn_ = false;
}

}  // namespace line
