// Text split into its lines, for tests that look at output line by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The text split at its line feeds, without them; a line feed at the very
// end ends the last line and opens no further one.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace testing_support
