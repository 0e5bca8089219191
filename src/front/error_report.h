// Where every run that does not complete ends: at most one message line for
// the pending ErrorCode, then the usage screen, then the end routine.
#pragma once

namespace hexscrib {

[[noreturn]] void ErrorReport();

}  // namespace hexscrib
