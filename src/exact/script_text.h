// The DEBUG script that writes a file of at most 65,280 bytes exactly, and
// the DOS batch file that runs the scripts of a file's parts and joins them.
// Every line ends in CR LF and is at most 79 characters long, so that both
// generations of DEBUG take it whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace exact {

// The most bytes DEBUG holds from offset 100h to the end of its segment.
inline constexpr size_t kMostBytesInScript = 0xFF00;

// E rows of sixteen values from address 100h; where the bytes hold a zero,
// F 100 FFFF 0 first and no row of sixteen zeros; then N name, RCX, the
// length, W and Q.
std::string ScriptFor(std::string_view bytes, std::string_view name);

// Runs DEBUG on each script in turn, joins the parts into `name` with COPY
// /B (several COPY lines where one would pass the 127 characters of a DOS
// command line), then deletes the parts one by one.
std::string BatchFileFor(const std::vector<std::string>& scripts, const std::vector<std::string>& parts,
                         std::string_view name);

}  // namespace exact
