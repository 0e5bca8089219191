// The steps a program takes in DEBUG's memory, each asked again when its
// answer came back damaged (a byte of it lost on the line): the registers,
// a dump, a register set and read back, the check code entered and read
// back, and a sum of a stretch of memory run with G.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line/block_sum.h"
#include "line/debug_session.h"
#include "line/dump_lines.h"
#include "line/registers.h"

namespace line {

// kStopped: a signal was noted before the next command.
enum class Step : uint8_t { kDone, kStopped, kFailed };

class DebugMemory {
 public:
  // A command whose answer came back wrong is asked this often.
  static constexpr int kMostAsks = 3;

  explicit DebugMemory(DebugSession& session) : session_(session) {}

  Step ReadRegisters(Registers& registers);
  // A D command that must show `count` bytes.
  Step ReadDump(const std::string& command, size_t count, std::vector<DumpedByte>& bytes);
  Step SetRegister(std::string_view name, uint16_t value);
  // A register whose wrong value would put bytes elsewhere in DOS memory
  // (DS for E, SS and SP for G's pushes): set, then read back.
  Step SetRegisterSurely(std::string_view name, uint16_t value);
  // The sum code at offset 0 of `segment`, read back with D.
  Step ReadCheckCodeBack(uint16_t segment, bool& whole);
  // The sum code entered there and read back, and its stack below
  // kCheckStackTop of the same segment.
  Step EnterCheckCode(uint16_t segment);
  // Code of the program's own at segment:offset: entered with E in rows of
  // at most `longest_line` characters, read back with D, and entered again
  // where it differs.
  Step EnterCode(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line);
  // The same, read back not with D but by the sum code, which must already
  // be at offset 0 of `sum_segment`: fewer characters on the line than a
  // dump of a longer piece of code.
  Step EnterSummedCode(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line,
                       uint16_t sum_segment);
  // The sums of `length` bytes (0: 64 KB) from `offset` of DS, which must
  // hold `ds`, by the code at `segment`; the registers G leaves are checked
  // to show that the run went where it should.
  Step RunSum(uint16_t segment, uint16_t ds, uint16_t offset, uint32_t length, BlockSum& sum);

  // What went wrong, for a message, after kFailed or kStopped.
  const std::string& failure() const { return failure_; }

 private:
  Step ReadCodeBack(uint16_t segment, uint16_t offset, std::string_view code, bool& whole);
  Step EnterRows(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line);
  Step SessionFailed(std::string_view doing);
  Step Failed(std::string message);

  DebugSession& session_;
  std::string failure_;
};

}  // namespace line
