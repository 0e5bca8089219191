// The row encoder: every byte becomes a hexadecimal token, every line is
// followed by the tokens 0D and 0A, and each sixteen tokens make one E row at
// addresses from 100h upwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "channels/runtime.h"
#include "encoder/short_text.h"
#include "encoder/text.h"

namespace hexscrib {

inline constexpr int kTokensPerRow = 16;
inline constexpr uint32_t kFirstAddress = 0x100;

// The counters are signed 16- and 32-bit numbers, tested for overflow: a run
// past 2^31 - 1 bytes fails instead of writing wrong addresses.
struct RowState {
  explicit RowState(TextStorage& texts) : row_text(texts), e_row(texts) {}

  ShortText row_text;
  int16_t row_fill = 0;
  int32_t row_index = 0;
  int32_t byte_total = 0;
  ShortText e_row;  // the E row being written, held while it is
};

// Upper-case hexadecimal digits without leading zeros; 0 gives "0".
std::string HexText(uint32_t value);

void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line);
void FinishRows(Runtime& runtime, RowState& rows);

}  // namespace hexscrib
