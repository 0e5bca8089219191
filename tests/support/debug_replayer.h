// Does with a script what DEBUG does: E stores bytes at offsets of a 64 KiB
// segment, N names the file, RCX takes the next line as CX, W writes CX bytes
// from 100h under the name, Q quits.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct DebugReplay {
  std::map<std::string, std::string> written;  // file name -> bytes
  std::vector<std::string> errors;            // what DEBUG would refuse, one note each
  bool quit = false;
  // Lines longer than the older DEBUG keeps (79 characters).
  int overlong_lines = 0;
};

DebugReplay ReplayDebugScript(std::string_view script);

}  // namespace testing_support
