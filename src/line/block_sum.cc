#include "line/block_sum.h"

namespace line {

BlockSum SumOf(std::string_view block) {
  BlockSum sum;
  for (const char ch : block) {
    sum.bytes = static_cast<uint16_t>(sum.bytes + static_cast<unsigned char>(ch));
    sum.running = static_cast<uint16_t>(sum.running + sum.bytes);
  }
  return sum;
}

}  // namespace line
