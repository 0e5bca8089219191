// The row encoder: every byte becomes a hexadecimal token, every line is
// followed by the tokens 0D and 0A, and each sixteen tokens make one E row at
// addresses from 100h upwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encoder/text.h"

namespace hexscrib {

inline constexpr int kTokensPerRow = 16;
inline constexpr uint32_t kFirstAddress = 0x100;

struct RowState {
  Text row_text;
  int16_t row_fill = 0;
  int32_t row_index = 0;
  int32_t byte_total = 0;
};

extern RowState row_state;

// Upper-case hexadecimal digits without leading zeros; 0 gives "0".
std::string HexText(uint32_t value);

void EncodeLine(std::string_view line);
void FinishRows();

}  // namespace hexscrib
