// Names and lines as they can be shown.
#pragma once

#include <string>
#include <string_view>

namespace plumbing {

// Printable ASCII as it is, every other byte (and the backslash) as \xHH, so
// that nothing reaches a terminal as a control.
std::string Printable(std::string_view bytes);

}  // namespace plumbing
