// The run driver: the program's whole control flow from the command tail to
// the end routine.
#pragma once

#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "encoder/text.h"

namespace hexscrib {

struct RunState {
  Text command_text;
  Text in_file;
  Text out_file;
  Text probe_answer;
  Text file_role;
  Text line;  // the current source line
};

extern RunState run_state;

// Opens OutFile for reading on channel 4 under the probe handler; sets
// ProbeAnswer to "Y" when it exists and "N" when the open failed.
void ProbeOutFile();

[[noreturn]] void RunDriver(const std::vector<std::string>& arguments);

// One whole run over the given DOS services; returns the exit status.
int RunProgram(dos::DosServices& services, const std::vector<std::string>& arguments);

}  // namespace hexscrib
