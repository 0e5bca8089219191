// Does with a script what DEBUG does, through the model hexscrib-check runs
// (src/check/debug_model.h), so that the tests and the check tool can never
// disagree about DEBUG: E stores bytes at offsets of a 64 KiB segment, N
// names the file, RCX takes the next line as CX, W writes CX bytes from 100h
// under the name, Q quits.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct DebugReplay {
  // What the newer DEBUG writes: file name -> bytes.
  std::map<std::string, std::string> written;
  // What either DEBUG would refuse or lose, one note each, a run of the same
  // on consecutive lines being one (a missing Q or W shows in `quit` and
  // `written` instead).
  std::vector<std::string> errors;
  bool quit = false;
  // Lines longer than the older DEBUG keeps (79 characters).
  int overlong_lines = 0;
};

DebugReplay ReplayDebugScript(std::string_view script);

}  // namespace testing_support
