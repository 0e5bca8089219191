// The line opened and DEBUG found at its prompt on it, as both programs
// begin: on DOS the user has typed DEBUG < COM1 > COM1.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "line/debug_session.h"
#include "line/line.h"

namespace line {

struct DebugOnLine {
  std::unique_ptr<Line> line;
  std::unique_ptr<DebugSession> session;  // null when DEBUG was not found
  bool stopped = false;                   // a signal was noted first
  std::string problem;                    // why there is no session, for a message
};

// Says on standard error that it waits, for tcp-listen:, then opens `spec`
// and waits a few seconds for DEBUG's prompt. `program` names the program in
// what it says and in what the user is told to type on DOS.
DebugOnLine FindDebug(std::string_view program, const std::string& spec, const LineSettings& settings);

}  // namespace line
