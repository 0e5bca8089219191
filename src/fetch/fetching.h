// The conversation that reads a file out of DEBUG, once DEBUG is at its
// prompt: N and L load it at CS:100, R tells its size (BX:CX) and CS, D CS:2
// the top of memory; the check code goes just after the file; then each
// block of 4 KB is dumped with D, each line read by its exact form and
// asked for again when the line damaged it, and the block summed by the
// check code in DOS memory and compared with the sum of what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fetch/dos_path.h"
#include "line/debug_memory.h"
#include "line/debug_session.h"
#include "line/memory_layout.h"
#include "line/progress.h"

namespace fetch {

inline constexpr int kFetched = 0;
inline constexpr int kCannotFetch = 1;  // no such file, a device or a program, too large
inline constexpr int kTrouble = 2;      // usage, FILE, the line, or DEBUG not answering as it does
// A signal was noted and the conversation stopped before its next command.
inline constexpr int kStopped = -1;

class Fetching {
 public:
  Fetching(const DosPath& path, bool stay, line::DebugSession& session);

  // kFetched with bytes() the file, else kCannotFetch, kTrouble or
  // kStopped; messages on standard error.
  int Run();
  const std::string& bytes() const { return bytes_; }

 private:
  int LookUp();
  int MeasureFile();
  int FetchBlock(size_t block);
  // Each line's readings so far, as bytes.
  using Readings = std::vector<std::vector<std::string>>;
  // One more reading of every line of the block from one D, each line that
  // came damaged asked for alone.
  int ReadBlock(size_t block, Readings& readings);
  // Each line whose readings do not yet agree twice asked for alone until
  // two do.
  int SettleLines(size_t block, Readings& readings);
  int ReadLine(uint16_t segment, uint16_t offset, size_t count, std::string& got);

  size_t BlockLength(size_t block) const;
  void Complain(const std::string& message);
  // The status after the session failed: stopped, or DEBUG answered wrong.
  int SessionFailed(std::string_view doing);
  int Took(line::Step step);

  DosPath path_;
  bool stay_;
  line::DebugSession& session_;
  line::DebugMemory memory_;
  line::MemoryLayout layout_;
  uint64_t size_ = 0;
  std::string bytes_;
  line::Progress progress_;
};

}  // namespace fetch
