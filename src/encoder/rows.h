// The row encoder: every byte becomes a hexadecimal token, every line is
// followed by the tokens 0D and 0A, and each sixteen tokens make one E row at
// addresses from 100h upwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

inline constexpr int kTokensPerRow = 16;
inline constexpr uint32_t kFirstAddress = 0x100;

// A token: the hex digits of a byte and a space, two or three characters.
struct Token {
  char chars[3];
  uint8_t length;
};

// The pending row's tokens, with room before them for the head of its E row
// ("E ", the address and a space), which is put there when the row is
// written: the E row is then the bytes from the head to the last token.
class PendingRow {
 public:
  static constexpr size_t kHeadRoom = 11;  // "E ", eight digits, " "
  static constexpr size_t kTokenRoom = kTokensPerRow * 3;

  void Clear() { end_ = kHeadRoom; }
  // The tokens of `bytes`, which must fit in the row.
  void AppendByteTokens(std::string_view bytes);
  void AppendLineEndToken(const Token& token);
  // The E row: its head put before the tokens, for `address`.
  std::string_view WithHead(uint32_t address);

  std::string_view tokens() const { return {bytes_ + kHeadRoom, end_ - kHeadRoom}; }
  size_t size() const { return end_ - kHeadRoom; }
  bool empty() const { return end_ == kHeadRoom; }

 private:
  char bytes_[kHeadRoom + kTokenRoom] = {};
  size_t end_ = kHeadRoom;
};

// The counters are signed 16- and 32-bit numbers, tested for overflow: a run
// past 2^31 - 1 bytes fails instead of writing wrong addresses.
struct RowState {
  PendingRow row_text;
  int16_t row_fill = 0;
  int32_t row_index = 0;
  int32_t byte_total = 0;
};

// Upper-case hexadecimal digits without leading zeros; 0 gives "0".

void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line);
void FinishRows(Runtime& runtime, RowState& rows);

// Puts the encoder at these counters with `pending_bytes` (fewer than
// sixteen) in the row not yet written, as if lines before had been encoded:
// for tests of the counters near their limits, which no input of a test's
// size reaches.
void PlaceRowsAt(RowState& rows, int32_t row_index, int32_t byte_total,
                 std::string_view pending_bytes);

}  // namespace hexscrib
