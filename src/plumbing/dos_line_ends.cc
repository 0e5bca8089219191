#include "plumbing/dos_line_ends.h"

namespace plumbing {

void DosLineEnds::Convert(std::string_view bytes, std::string& out) {
  for (const char ch : bytes) {
    if (ch == '\n' && !previous_was_cr_) out += '\r';
    out += ch;
    previous_was_cr_ = ch == '\r';
  }
}

}  // namespace plumbing
