// The source line reader: InFile's bytes as lines. A line ends at CR (with an
// LF behind it consumed), at the first 1Ah of a disk file, or at the end of
// the input; LF alone is data; NUL is dropped.
#pragma once

#include <cstddef>

#include "channels/runtime.h"
#include "encoder/text.h"

namespace hexscrib {

inline constexpr size_t kLinePieceBytes = 255;

// True when no further line can be read; may refill the buffer.
bool AtEndOfInput(Runtime& runtime, int channel);
// The next line without its line end, held in the text storage; fails with
// 62 at the end of input.
Text ReadSourceLine(Runtime& runtime, TextStorage& texts, int channel);

}  // namespace hexscrib
