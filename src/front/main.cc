// The program's entry: one run over the DOS services on Linux.
#include <string>
#include <vector>

#include "dos/descriptors.h"
#include "dos/linux_dos.h"
#include "front/run_driver.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard output must not become OutFile.
  dos::OpenMissingStandardDescriptors();
  dos::LinuxDos services;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return hexscrib::RunProgram(services, arguments);
}
