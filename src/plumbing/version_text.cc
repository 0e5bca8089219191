#include "plumbing/version_text.h"

namespace plumbing {

std::string VersionText(std::string_view program, std::string_view version) {
  return std::string(program) + " (hexscrib) " + std::string(version) +
         "\nCopyright (C) 2026 the HEXSCRIB developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace plumbing
