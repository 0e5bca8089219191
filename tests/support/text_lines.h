// Text split into its lines, for tests that look at output line by line,
// and text made of many short lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The text split at its line feeds, without them; a line feed at the very
// end ends the last line and opens no further one.
std::vector<std::string> SplitLines(std::string_view text);

// At least `bytes` bytes of short CR LF lines, so that rows end by bytes and
// by line ends alike: a script of about 3.6 times that.
std::string ManyLines(size_t bytes);

}  // namespace testing_support
