// The lines DEBUG's D command prints: "SSSS:OOOO  hh hh ... hh-hh ... hh  text".
// The two generations lay them out alike but for two things: the free one
// starts a line at an address divisible by 16 and leaves blanks before the
// first byte asked for, the old one starts the line at that byte; and the
// text column stands one or three blanks further on. The byte of column i
// (from 0) stands at 11 + 3i, so its address is the line's plus i.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace line {

struct DumpedByte {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint8_t value = 0;
};

// The bytes of a reply of D, in order; nullopt when a line is not of that
// form.
std::optional<std::vector<DumpedByte>> ParseDump(std::string_view reply);

// One line of a dump that starts at a multiple of 16, read by its exact
// form: the address `segment`:`offset`, `count` values (1 to 16) in their
// columns with the '-' after the eighth, blanks where a short line has
// none, and the text column, which must agree with the values (the free
// generation shows 20h to 7Eh as they are; the old one takes each byte
// without its top bit first). The values, or nullopt when the line is not
// exactly that: damaged on the way.
std::optional<std::vector<uint8_t>> ReadExactDumpLine(std::string_view text, uint16_t segment, uint16_t offset,
                                                      size_t count, bool free_generation);

}  // namespace line
