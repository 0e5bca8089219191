// Opening channels: a disk name through the system's file functions, for
// reading or for writing (created where it does not exist), or one of the
// program's named devices; the system's answers turned into ErrorCodes.
#pragma once

#include <string_view>

#include "channels/runtime.h"

namespace hexscrib {

// Succeeds, leaving the channel in the channel list, or raises the failure.
void OpenChannel(Runtime& runtime, std::string_view name, int number, Direction direction);

}  // namespace hexscrib
