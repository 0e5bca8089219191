// What the Linux-side programs answer before any work: --help and --version
// on the standard output, a usage error on the standard error, each with
// the statuses the programs share (0, or 2 for trouble).
#pragma once

#include <string>
#include <string_view>

namespace plumbing {

// `text` on the standard output: 0, or 2 after saying that it could not be
// written.
int PrintToStandardOutput(std::string_view program, const std::string& text);

// `error`, when not empty (getopt_long may have told it already), and the
// way to --help: 2.
int TellUsageError(std::string_view program, const std::string& error);

}  // namespace plumbing
