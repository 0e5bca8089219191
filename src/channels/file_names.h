// Disk names made into full drive-and-path names: drive, current directory,
// the parts one by one with "." and "..", upper case, eight characters of a
// base name and three of an extension, and the characters no name may hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

inline constexpr size_t kMaxFullNameLength = 129;

struct NormalisedName {
  std::string full_name;
  bool wildcard_in_last_part = false;
};

// Fails with 64 for a name that breaks the naming rules, 68 for a relative
// name on a drive that does not exist.
NormalisedName NormaliseFileName(Runtime& runtime, std::string_view name);

}  // namespace hexscrib
