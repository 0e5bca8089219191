// One run of hexscrib-exact: FILE read in parts, each part's script made and
// replayed, then every file the run writes given its name at once, or none.
#pragma once

#include "exact/options.h"

namespace exact {

inline constexpr int kSucceeded = 0;
inline constexpr int kCannotRecreate = 1;  // too large, or no name DEBUG takes
inline constexpr int kTrouble = 2;         // usage, reading or writing, or a failed replay

// Messages go to standard error, each beginning with the program's name.
int RunExact(const Options& options);

}  // namespace exact
