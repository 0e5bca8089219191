// A script is checked before the program says it succeeded: replayed as
// both generations of DEBUG do, it must write exactly the bytes it was made
// from, under the name it was made for, and nothing else, with nothing
// refused or lost on the way. The replay is hexscrib-check's model of DEBUG,
// which shares nothing with how the script was made.
#pragma once

#include <string>
#include <string_view>

namespace exact {

// Empty when the script passes; else what went wrong.
std::string ReplayProblem(std::string_view script, std::string_view name, std::string_view bytes);

}  // namespace exact
