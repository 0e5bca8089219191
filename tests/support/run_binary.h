// Runs the real hexscrib binary, or hexscrib-check, as a user would, in a
// given directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/script_text.h"

namespace testing_support {

struct BinaryRun {
  std::string binary;  // empty for hexscrib
  std::vector<std::string> arguments;
  std::string directory;          // the working directory
  std::string standard_input;     // fed through a pipe
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
  long open_files_limit = -1;     // RLIMIT_NOFILE, -1 for none
  // Drop root to nobody, where the test runs as root; the run then execs a
  // copy of the binary that nobody can reach. Exit status 126 when the drop
  // fails or nobody cannot reach that copy.
  bool as_unprivileged_user = false;

  // What the standard output is instead of the pipe the test reads: closed,
  // a file (such as /dev/full), or a pipe whose reader has gone.
  enum class Output : uint8_t { kPipe, kClosed, kFile, kPipeWithoutReader };
  Output output = Output::kPipe;
  std::string output_file;  // for kFile
  bool close_standard_input = false;
};

struct BinaryResult {
  int exit_status = -1;  // 128 + signal number when killed by a signal
  std::string standard_output;
  std::string standard_error;
};

// The paths of the binaries under test.
std::string HexscribBinary();
std::string HexscribCheckBinary();
std::string HexscribExactBinary();
std::string HexscribSendBinary();
std::string HexscribFetchBinary();

BinaryResult RunHexscrib(const BinaryRun& run);
// The common case: the arguments, in a directory, with empty standard input.
BinaryResult RunHexscribIn(const std::string& directory, const std::vector<std::string>& arguments);
BinaryResult RunHexscribCheckIn(const std::string& directory, const std::vector<std::string>& arguments);
BinaryResult RunHexscribExactIn(const std::string& directory, const std::vector<std::string>& arguments);

}  // namespace testing_support
