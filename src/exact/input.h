// FILE read in parts, never whole, with --text's line ends made on the way.
#pragma once

#include <cstddef>
#include <string>

#include "plumbing/dos_line_ends.h"

namespace exact {

class InputReader {
 public:
  // `fd` is read to its end; with `text`, each LF without a CR before it
  // comes out as CR LF.
  InputReader(int fd, bool text) : fd_(fd), text_(text) {}

  // Sets `part` to the next bytes of the input, at most `most` of them and
  // fewer only at its end. 0, or the errno of a failed read.
  int ReadPart(std::string& part, size_t most);
  // Whether any input is left; reads ahead to know. 0, or an errno.
  int HasMore(bool& more);

 private:
  // Reads one block into pending_; sets ended_ at the end. 0 or the errno.
  int ReadBlock();
  // Reads into the end of `part`, up to `most` bytes in all; sets ended_ at
  // the end. 0 or the errno.
  int ReadInto(std::string& part, size_t most);

  int fd_;
  bool text_;
  bool ended_ = false;
  plumbing::DosLineEnds line_ends_;
  std::string pending_;  // bytes read and not yet handed out, from taken_ on
  size_t taken_ = 0;
};

}  // namespace exact
