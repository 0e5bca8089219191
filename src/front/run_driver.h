// The run driver: the program's whole control flow from the command tail to
// the end routine.
#pragma once

#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "front/program.h"

namespace hexscrib {

// Opens OutFile for reading on the probe channel under the probe handler;
// sets ProbeAnswer to "Y" when it exists and "N" when the open failed.
void ProbeOutFile(Program& program);

[[noreturn]] void RunDriver(Program& program, const std::vector<std::string>& arguments);

// One whole run over the given DOS services, on a Program of its own;
// returns the exit status.
int RunProgram(dos::DosServices& services, const std::vector<std::string>& arguments);
// The same on a Program made by the caller, which must not have run before.
int RunProgram(Program& program, const std::vector<std::string>& arguments);

}  // namespace hexscrib
