// A Linux text made a DOS one on the way: each LF without a CR before it
// becomes CR LF, also where the CR ends one block of a read and the LF
// begins the next.
#pragma once

#include <string>
#include <string_view>

namespace plumbing {

class DosLineEnds {
 public:
  // Appends `bytes`, converted, to `out`.
  void Convert(std::string_view bytes, std::string& out);

 private:
  bool previous_was_cr_ = false;
};

}  // namespace plumbing
