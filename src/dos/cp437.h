// Code page 437 characters as the UTF-8 glyphs a Linux terminal shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

std::string_view Cp437Glyph(uint8_t code);

}  // namespace dos
