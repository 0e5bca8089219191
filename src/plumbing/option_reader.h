// The C library's getopt_long over a list of arguments, for hexscrib-check
// and hexscrib-exact: options anywhere among the operands unless
// POSIXLY_CORRECT is set, "--" ending them, abbreviated long options, and
// getopt_long's own messages for an unknown option, a missing argument and
// an argument to an option that takes none.
#pragma once

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace plumbing {

class OptionReader {
 public:
  // `long_options` ends with an entry of zeros, as getopt_long wants.
  OptionReader(std::string_view program, const std::vector<std::string>& arguments, const char* short_options,
               const option* long_options);
  OptionReader(const OptionReader&) = delete;
  OptionReader& operator=(const OptionReader&) = delete;

  // The next option's code (its letter, or the long option's value); -1
  // after the last; '?' for an error that getopt_long has told on standard
  // error, naming the program.
  int Next();
  // The argument of the option Next returned.
  std::string argument() const { return optarg == nullptr ? std::string() : std::string(optarg); }
  // The operands, once Next returned -1.
  std::vector<std::string> Operands() const;

 private:
  std::vector<std::string> words_;  // the program's name, then the arguments
  std::vector<char*> argv_;
  const char* short_options_;
  const option* long_options_;
};

}  // namespace plumbing
