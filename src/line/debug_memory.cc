#include "line/debug_memory.h"

#include <optional>

#include "line/memory_layout.h"
#include "plumbing/hex.h"
#include "plumbing/printable.h"

namespace line {
namespace {

using plumbing::Hex;

std::string Address(uint16_t segment, uint16_t offset) { return Hex(segment) + ":" + Hex(offset); }

}  // namespace

Step DebugMemory::SessionFailed(std::string_view doing) {
  if (session_.stopped()) {
    failure_ = session_.problem();
    return Step::kStopped;
  }
  failure_ = "DEBUG did not answer as it does while " + std::string(doing) + ": " + session_.problem();
  return Step::kFailed;
}

Step DebugMemory::Failed(std::string message) {
  failure_ = std::move(message);
  return Step::kFailed;
}

Step DebugMemory::ReadRegisters(Registers& registers) {
  std::string came;
  for (int asked = 0; asked < kMostAsks; ++asked) {
    const std::optional<Reply> shown = session_.Command("R");
    if (!shown) return SessionFailed("reading the registers");
    if (const std::optional<Registers> parsed = ParseRegisters(shown->text)) {
      registers = *parsed;
      return Step::kDone;
    }
    came = shown->text;
  }
  return Failed("DEBUG's R showed no registers (\"" + plumbing::Printable(came.substr(0, 300)) + "\")");
}

Step DebugMemory::ReadDump(const std::string& command, size_t count, std::vector<DumpedByte>& bytes) {
  std::string came;
  for (int asked = 0; asked < kMostAsks; ++asked) {
    const std::optional<Reply> dumped = session_.Command(command);
    if (!dumped) return SessionFailed("reading memory");
    const std::optional<std::vector<DumpedByte>> parsed = ParseDump(dumped->text);
    if (parsed && parsed->size() == count) {
      bytes = *parsed;
      return Step::kDone;
    }
    came = dumped->text;
  }
  return Failed("\"" + command + "\" answered \"" + plumbing::Printable(came.substr(0, 300)) + "\", not " +
                std::to_string(count) + " bytes");
}

Step DebugMemory::SetRegister(std::string_view name, uint16_t value) {
  if (!session_.SetRegister(name, value)) return SessionFailed("setting a register");
  return Step::kDone;
}

Step DebugMemory::SetRegisterSurely(std::string_view name, uint16_t value) {
  std::optional<uint16_t> shown;
  for (int asked = 0; asked < kMostAsks; ++asked) {
    if (!session_.SetRegister(name, value)) return SessionFailed("setting a register");
    shown = session_.SetRegister(name, std::nullopt);
    if (!shown) return SessionFailed("reading a register back");
    if (*shown == value) return Step::kDone;
  }
  return Failed(std::string(name) + " read back as " + Hex(*shown) + " after it was set to " + Hex(value));
}

Step DebugMemory::ReadCodeBack(uint16_t segment, uint16_t offset, std::string_view code, bool& whole) {
  std::vector<DumpedByte> shown;
  const std::string command = "D " + Address(segment, offset) + " L " + Hex(code.size());
  if (const Step step = ReadDump(command, code.size(), shown); step != Step::kDone) return step;
  whole = true;
  for (size_t i = 0; i < code.size(); ++i) whole = whole && shown[i].value == static_cast<unsigned char>(code[i]);
  return Step::kDone;
}

Step DebugMemory::ReadCheckCodeBack(uint16_t segment, bool& whole) {
  return ReadCodeBack(segment, 0, kSumCode, whole);
}

Step DebugMemory::EnterRows(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line) {
  for (size_t at = 0; at < code.size();) {
    std::string row = "E " + Address(segment, static_cast<uint16_t>(offset + at));
    while (at < code.size() && row.size() + 3 <= longest_line) row += " " + Hex(static_cast<unsigned char>(code[at++]));
    if (!session_.Command(row)) return SessionFailed("entering code of its own");
  }
  return Step::kDone;
}

Step DebugMemory::EnterCode(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line) {
  bool whole = false;
  for (int entered = 0; !whole && entered < kMostAsks; ++entered) {
    if (const Step step = EnterRows(segment, offset, code, longest_line); step != Step::kDone) return step;
    if (const Step step = ReadCodeBack(segment, offset, code, whole); step != Step::kDone) return step;
  }
  return whole ? Step::kDone : Failed("the code entered with E did not arrive whole");
}

Step DebugMemory::EnterSummedCode(uint16_t segment, uint16_t offset, std::string_view code, size_t longest_line,
                                  uint16_t sum_segment) {
  for (int entered = 0; entered < kMostAsks; ++entered) {
    if (const Step step = EnterRows(segment, offset, code, longest_line); step != Step::kDone) return step;
    if (const Step step = SetRegister("DS", segment); step != Step::kDone) return step;
    BlockSum sum;
    const auto length = static_cast<uint32_t>(code.size());
    if (const Step step = RunSum(sum_segment, segment, offset, length, sum); step != Step::kDone) return step;
    if (sum == SumOf(code)) return Step::kDone;
  }
  return Failed("the code entered with E did not arrive whole");
}

Step DebugMemory::EnterCheckCode(uint16_t segment) {
  if (const Step step = EnterCode(segment, 0, kSumCode, session_.longest_line()); step != Step::kDone) return step;
  if (const Step step = SetRegisterSurely("SS", segment); step != Step::kDone) return step;
  return SetRegisterSurely("SP", kCheckStackTop);
}

Step DebugMemory::RunSum(uint16_t segment, uint16_t ds, uint16_t offset, uint32_t length, BlockSum& sum) {
  const std::string go = "G=" + Address(segment, 0) + " " + Address(segment, kSumCodeStop);
  std::string came;
  for (int run = 0; run < kMostAsks; ++run) {
    if (const Step step = SetRegister("SI", offset); step != Step::kDone) return step;
    if (const Step step = SetRegister("CX", static_cast<uint16_t>(length)); step != Step::kDone) return step;
    const std::optional<Reply> reply = session_.Command(go);
    if (!reply) return SessionFailed("checking");
    const std::optional<Registers> after = ParseRegisters(reply->text);
    if (after && after->cs == segment && after->ip == kSumCodeStop && after->ss == segment &&
        after->sp == kCheckStackTop && after->ds == ds && after->cx == 0 &&
        after->si == static_cast<uint16_t>(offset + length)) {
      sum = BlockSum{after->bx, after->dx};
      return Step::kDone;
    }
    came = reply->text;
  }
  return Failed("the check code did not run as it does (\"" + go + "\" answered \"" +
                plumbing::Printable(came.substr(0, 300)) + "\")");
}

}  // namespace line
