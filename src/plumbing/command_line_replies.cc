#include "plumbing/command_line_replies.h"

#include <unistd.h>

#include <cstring>

#include "plumbing/write_all.h"

namespace plumbing {
namespace {

constexpr int kTrouble = 2;

}  // namespace

int PrintToStandardOutput(std::string_view program, const std::string& text) {
  const int error = WriteAll(STDOUT_FILENO, text).error;
  if (error == 0) return 0;
  WriteAll(STDERR_FILENO,
           std::string(program) + ": cannot write to standard output: " + std::strerror(error) + "\n");
  return kTrouble;
}

int TellUsageError(std::string_view program, const std::string& error) {
  const std::string name(program);
  if (!error.empty()) WriteAll(STDERR_FILENO, name + ": " + error + "\n");
  WriteAll(STDERR_FILENO, "Try '" + name + " --help' for more information.\n");
  return kTrouble;
}

}  // namespace plumbing
