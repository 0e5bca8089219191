// The command tail: rebuilt from the arguments, then split into InFile and
// OutFile.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/text.h"

namespace hexscrib {

inline constexpr size_t kMaxCommandTail = 126;

// The arguments joined with single spaces; nullopt when longer than a DOS
// command tail can be, or when an argument holds a CR or an LF (a DOS tail
// ends at its CR): a cut tail could name a different file.
std::optional<std::string> RebuildCommandTail(const std::vector<std::string>& arguments);

// Leading spaces skipped, cut at the first CR or NUL, a to z upper-cased.
Text ReadCommandText(TextStorage& texts, std::string_view raw_tail);

struct SplitNames {
  Text in_file;
  Text out_file;
};

// nullopt when the usage screen is to be shown instead.
std::optional<SplitNames> SplitCommandText(TextStorage& texts, std::string_view command_text);

}  // namespace hexscrib
