// What the run's plain input files have given and still hold. A run writes
// in proportion to what it reads, so near the end of its input the room that
// OutFile reserves ahead is sized by what the rest of the input is likely
// to make (output_file.h). The input files keep it up to date; OutFile only
// reads it.
#pragma once

#include <cstdint>

namespace dos {

class InputTally {
 public:
  // A plain file of `size` bytes opened for reading.
  void AddFile(uint64_t size) { unread_ += size; }
  // `got` bytes handed to the program from a plain file, `counted` of them
  // within its size at opening (more: the file grew since).
  void NoteRead(uint64_t got, uint64_t counted) {
    read_ += got;
    unread_ -= counted;
    if (got > counted) unsized_ = true;
  }
  // A plain file closed with `left` bytes of its size unread.
  void DropFile(uint64_t left) { unread_ -= left; }
  // Something of unknown length was read: a device, a pipe.
  void NoteUnsized() { unsized_ = true; }

  uint64_t read() const { return read_; }
  uint64_t unread() const { return unread_; }
  bool unsized() const { return unsized_; }

 private:
  uint64_t read_ = 0;
  uint64_t unread_ = 0;
  bool unsized_ = false;
};

}  // namespace dos
