// --version in the form of GNU tools, the same for each program of the package.
#pragma once

#include <string>
#include <string_view>

namespace plumbing {

// `version` is the package's.
std::string VersionText(std::string_view program, std::string_view version);

}  // namespace plumbing
