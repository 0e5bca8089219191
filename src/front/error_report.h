// Where every run that does not complete ends: at most one message line for
// the pending ErrorCode, then the usage screen, then the end routine.
#pragma once

#include "front/program.h"

namespace hexscrib {

[[noreturn]] void ErrorReport(Program& program);

}  // namespace hexscrib
