#include "plumbing/option_reader.h"

namespace plumbing {

OptionReader::OptionReader(std::string_view program, const std::vector<std::string>& arguments,
                           const char* short_options, const option* long_options)
    : short_options_(short_options), long_options_(long_options) {
  words_.emplace_back(program);
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  for (std::string& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  // 0 rather than 1: getopt_long starts afresh, as for a new program.
  optind = 0;
  opterr = 1;
}

int OptionReader::Next() {
  // A leading ':' would make a missing argument ':'; without one it is '?'.
  return getopt_long(static_cast<int>(argv_.size() - 1), argv_.data(), short_options_, long_options_, nullptr);
}

std::vector<std::string> OptionReader::Operands() const {
  std::vector<std::string> operands;
  for (size_t i = static_cast<size_t>(optind); i + 1 < argv_.size(); ++i) operands.emplace_back(argv_[i]);
  return operands;
}

}  // namespace plumbing
