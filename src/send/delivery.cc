// Each step sends a command only after DEBUG's prompt for it, and each
// answer is compared with the one DEBUG gives when all is well.
#include "send/delivery.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "line/dump_lines.h"
#include "line/registers.h"
#include "plumbing/hex.h"
#include "plumbing/printable.h"
#include "plumbing/write_all.h"
#include "line/block_sum.h"
#include "send/receiver.h"
#include "send/send_run.h"

namespace send {
namespace {

using line::Grouped;
using plumbing::Hex;

// Counts the resends after a first sending: CheckAndRepair and ReceiveWindow give up when the
// fourth copy is still wrong. VerifyWindow bounds its rounds with it too.
constexpr int kMostResends = 3;
constexpr std::string_view kMissing = "File not found";
constexpr std::string_view kTooLargeToLoad = "Insufficient memory";
constexpr std::string_view kWriting = "Writing ";
// The file control block of the program segment prefix, which N fills.
constexpr uint16_t kControlBlock = 0x5C;
// Eight characters of base name and three of extension, with no dot between them. The drive byte
// that comes before them in the block is not counted.
constexpr size_t kControlBlockName = 11;
// The first paragraph past the program's memory, at CS:2.
constexpr uint16_t kMemoryTop = 2;

std::string Address(uint16_t segment, uint16_t offset) { return Hex(segment) + ":" + Hex(offset); }

// "HI.TXT" as the control block holds it: "HI      TXT".
std::string ControlBlockName(const std::string& name) {
  // Without a dot, substr takes the whole name as the base and the extension stays empty. Each
  // resize pads a short part with blanks and cuts a long one, so the result is 11 characters
  // whatever the name.
  const size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(8, ' ');
  extension.resize(3, ' ');
  return base + extension;
}

// The value of "Writing 10003 bytes".
std::optional<uint64_t> WrittenCount(std::string_view reply) {
  if (!reply.starts_with(kWriting)) return std::nullopt;
  reply.remove_prefix(kWriting.size());
  const size_t end = reply.find(' ');
  // At most eight hex digits, so the value fits in 32 bits, and nothing but " bytes" may follow
  // them. A reply with anything more, even a line after it, gives no count.
  if (end == std::string_view::npos || end == 0 || end > 8 || reply.substr(end) != " bytes") return std::nullopt;
  uint64_t value = 0;
  for (const char ch : reply.substr(0, end)) {
    // The digits are parsed one by one because ParseHexWord yields 16 bits, and a count can need
    // more. "10003" becomes 1, 10h, 100h, 1000h and then 10003h, which is 65539 bytes.
    const std::optional<uint16_t> digit = line::ParseHexWord(std::string_view(&ch, 1));
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

}  // namespace

// The options and the session are held by reference and the file's bytes as a view, so all three
// must outlive the Delivery. The memory helper talks through the same session, so its commands and
// those sent directly form one conversation.
Delivery::Delivery(const Options& options, std::string_view bytes, plumbing::NameWritten name,
                   line::DebugSession& session)
    : options_(options),
      bytes_(bytes),
      name_(std::move(name)),
      session_(session),
      memory_(session),
      progress_(kProgramName, bytes.size()) {}

// The progress display is cleared first so that the message does not run into it. The outcome of
// the write is ignored: a closed standard error does not change the delivery's status. The closing
// message of a good delivery comes through here too.
void Delivery::Complain(const std::string& message) {
  progress_.Clear();
  plumbing::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
}

// The promise that DEBUG has written nothing is made only while `written_` is false. `doing` goes
// unused when a signal stopped the session, which is why Took can pass an empty one.
int Delivery::SessionFailed(std::string_view doing) {
  const std::string outcome = written_ ? "" : "; DEBUG has written nothing";
  if (session_.stopped()) {
    Complain(session_.problem() + outcome + (written_ ? "" : ", and is at its prompt"));
    return kStopped;
  }
  Complain("DEBUG did not answer as it does while " + std::string(doing) + ": " + session_.problem() + outcome);
  return kTrouble;
}

// Here kDelivered means only that the next step may go on. On any other status the message is
// already out, so callers return it as it is. The promise in the message holds because every use
// comes before Write.
int Delivery::Took(line::Step step) {
  if (step == line::Step::kDone) return kDelivered;
  if (step == line::Step::kStopped) return SessionFailed({});
  Complain(memory_.failure() + "; DEBUG has written nothing");
  return kTrouble;
}

// Check::kFailed does not carry a status, so it is recovered from the session: a noted signal
// gives kStopped, anything else kTrouble. CheckRange has already printed the reason.
int Delivery::CheckFailed() const { return session_.stopped() ? kStopped : kTrouble; }

// substr throws when its start lies past the end, so the start is held to the file's size and a
// window beyond the file is empty. The last window is shorter when the file does not fill it.
std::string_view Delivery::WindowBytes(size_t window) const {
  return bytes_.substr(std::min(bytes_.size(), window * kWindowBytes), kWindowBytes);
}

// Each step runs only while the status is kDelivered. MeasureRoom has to come before all that uses
// a segment, since it fills in the layout. An empty file needs no check code and has no windows,
// so it goes from measuring straight to PrepareWrite.
int Delivery::Run() {
  int status = LookUpName();
  if (status == kDelivered) status = MeasureRoom();
  if (status == kDelivered && !bytes_.empty()) status = EnterCheckCode();
  if (status == kDelivered && !bytes_.empty() && options_.fast) status = EnterReceiver();
  // Rounded up: one byte more than a full window makes two windows, and an empty file makes none,
  // so both loops are passed over.
  const size_t windows = (bytes_.size() + kWindowBytes - 1) / kWindowBytes;
  for (size_t window = 0; window < windows && status == kDelivered; ++window) {
    status = options_.fast ? ReceiveWindow(window) : DeliverWindow(window);
  }
  // The receiver stores only where ES:DI and CX, read back, say: no byte
  // can have gone astray into a window checked before.
  for (size_t window = 0; window < windows && status == kDelivered && !options_.fast; ++window) {
    // The commands are built again from the file's bytes, since DeliverWindow does not keep them.
    // Only a repair needs them.
    status = VerifyWindow(window, CommandsForWindow(WindowBytes(window), session_.longest_line()));
  }
  if (status == kDelivered) status = PrepareWrite();
  if (status == kDelivered) status = Write();
  if (status != kDelivered) return status;
  // Quitting comes after W, so a failure here still gives a failing status, but its message no
  // longer says that nothing was written.
  if (!options_.stay && !session_.Quit()) return SessionFailed("quitting");
  progress_.Clear();
  std::string last = name_.name + ": " + Grouped(bytes_.size()) + " bytes delivered, checked in DOS memory and "
                     "written; " + std::to_string(blocks_sent_again_) + (blocks_sent_again_ == 1 ? " block" : " blocks") +
                     " sent again";
  if (!name_.rename_command.empty()) last += "; on DOS, " + name_.rename_command + " gives it its name";
  Complain(last);
  return kDelivered;
}

// N NAME and L: a missing file is "File not found"; one that loads, or is
// too large to load, exists.
int Delivery::LookUpName() {
  // N answers with the bare prompt when it takes the name, so any text at all counts as a refusal.
  // W later writes under this same name, which PrepareWrite looks at once more.
  const std::optional<line::Reply> named = session_.Command("N " + name_.name);
  if (!named) return SessionFailed("naming the file");
  if (named->refused || !named->text.empty()) {
    Complain("DEBUG did not take the name " + name_.name + " (it answered \"" + plumbing::Printable(named->text) +
             "\"); DEBUG has written nothing");
    return kTrouble;
  }
  const std::optional<line::Reply> loaded = session_.Command("L", line::Patience::kDisk);
  if (!loaded) return SessionFailed("looking for the file on DOS");
  // The missing file is the good case and is looked for first. An empty answer means that L loaded
  // a file, so the name is taken.
  if (loaded->text.find(kMissing) != std::string::npos) return kDelivered;
  const bool exists = loaded->text.empty() || loaded->text.find(kTooLargeToLoad) != std::string::npos;
  if (!exists) {
    Complain("DEBUG's L for " + name_.name + " answered \"" + plumbing::Printable(loaded->text) +
             "\", neither a file nor none; DEBUG has written nothing");
    return kTrouble;
  }
  if (options_.replace) return kDelivered;
  Complain(name_.name + " exists on DOS and was left as it is (--replace replaces it); nothing was sent, and "
                        "DEBUG is at its prompt");
  return kCannotDeliver;
}

// CS from R, the top of memory from CS:2.
int Delivery::MeasureRoom() {
  line::Registers registers;
  if (const int status = Took(memory_.ReadRegisters(registers)); status != kDelivered) return status;
  // The windows, the check code and the room are all reckoned from this CS, and PrepareWrite sets
  // CS back to it before W.
  layout_.program_segment = registers.cs;
  std::vector<line::DumpedByte> top;
  if (const int status = Took(memory_.ReadDump("D " + Address(registers.cs, kMemoryTop) + " L 2", 2, top));
      status != kDelivered) {
    return status;
  }
  // The word lies in memory low byte first: the bytes 00 A0 make A000h.
  layout_.top = static_cast<uint16_t>(top[0].value | top[1].value << 8);
  if (bytes_.size() <= layout_.Room()) return kDelivered;
  Complain("'" + plumbing::Printable(options_.file) + "' (" + Grouped(bytes_.size()) +
           " bytes) is larger than DEBUG's free memory on DOS (" + Grouped(layout_.Room()) +
           " bytes); hexscrib-exact --split writes it in parts; nothing was sent, and DEBUG is at its prompt");
  return kCannotDeliver;
}

int Delivery::EnterCheckCode() { return Took(memory_.EnterCheckCode(CheckSegment())); }

// The code is read back only where a stray row could reach it: in the last window, and with the
// check code within that window's 64 KB. --fast enters no rows, so it is left out. The file must
// not be empty, or size - 1 would wrap; CheckRange is called only for windows that exist.
int Delivery::GuardCheckCode(size_t window) {
  const size_t last_window = (bytes_.size() - 1) / kWindowBytes;
  if (options_.fast || window != last_window || !layout_.CheckWithinReach(bytes_.size())) return kDelivered;
  bool whole = false;
  if (const int status = Took(memory_.ReadCheckCodeBack(CheckSegment(), whole)); status != kDelivered) return status;
  return whole ? kDelivered : EnterCheckCode();
}

// False means that the session gave no answer at all, and the caller then reports through
// SessionFailed. What an answer says is not looked at here.
bool Delivery::SendAll(const std::vector<std::string>& commands) {
  for (const std::string& command : commands) {
    if (!session_.Command(command)) return false;
  }
  return true;
}

bool Delivery::SendRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    if (!session_.Command(row.command)) return false;
  }
  return true;
}

int Delivery::DeliverWindow(size_t window) {
  const WindowCommands commands = CommandsForWindow(WindowBytes(window), session_.longest_line());
  // Rows and Repair's dump give offsets alone, so DS must hold this window's segment before the
  // first of them.
  if (const int status = Took(memory_.SetRegisterSurely("DS", layout_.WindowSegment(window))); status != kDelivered) {
    return status;
  }
  // The zeros go in before any row: a fill sent later would wipe out bytes already entered.
  if (!SendAll(commands.fills)) return SessionFailed("filling with zeros");
  for (const Block& block : commands.blocks) {
    if (!SendRows(block.rows)) return SessionFailed("entering the file");
    if (const int status = CheckAndRepair(window, commands, block); status != kDelivered) return status;
    // Progress counts a block only once its sums match, so bytes still in doubt are not shown as
    // delivered.
    delivered_ += block.length;
    progress_.Show(delivered_);
  }
  return kDelivered;
}

int Delivery::EnterReceiver() {
  // The receiver shares the check code's segment, at an offset of its own, and Run enters it after
  // the check code.
  return Took(memory_.EnterSummedCode(CheckSegment(), kReceiverOffset, kReceiverCode, session_.longest_line(),
                                      CheckSegment()));
}

// The window as raw bytes to the receiver, then checked as a whole, and sent
// again where the receiver or the sums say that anything went wrong.
int Delivery::ReceiveWindow(size_t window) {
  const uint16_t segment = layout_.WindowSegment(window);
  const std::string_view bytes = WindowBytes(window);
  const uint16_t code = CheckSegment();
  // G takes the address to start at and then a breakpoint. DEBUG stops there and shows the
  // registers, from which the outcome is read below.
  const std::string go = "G=" + Address(code, kReceiverOffset) + " " + Address(code, kReceiverStop);
  for (int sent = 0;; ++sent) {
    // All four registers are set anew for each try, since a run changes them. A full window of
    // 65536 bytes does not fit in CX and goes in as 0.
    for (const auto& [name, value] : {std::pair{"ES", segment}, std::pair{"DI", uint16_t{0}},
                                      std::pair{"CX", static_cast<uint16_t>(bytes.size())},
                                      std::pair{"DX", options_.port_base}}) {
      if (const int status = Took(memory_.SetRegisterSurely(name, value)); status != kDelivered) return status;
    }
    bool ready = false;
    const std::optional<line::Reply> reply = session_.RunReceiver(go, bytes, ready);
    if (!reply) return SessionFailed("sending the file to the receiver");
    const std::optional<line::Registers> after = line::ParseRegisters(reply->text);
    // BH tells how the receiver ended and BL holds the line status. Where the registers cannot be
    // parsed, kReceived is only a filler, and the missing registers are caught below.
    const uint8_t ended = after ? static_cast<uint8_t>((after->bx >> 8) & kEnding) : kReceived;
    // A missing port ends the delivery at once, since sending the window again would meet the same
    // port.
    if (after && ended == kNoPort) {
      Complain("--fast needs a serial port on the DOS side: the line status register at " + Hex(options_.port_base + 5) +
               "h reads FF there (no UART; under an emulator without one, leave --fast out); DEBUG has written "
               "nothing, and is at its prompt");
      return kTrouble;
    }
    std::string why;
    // The order matters: the registers mean something only once the receiver started and stopped
    // at its own breakpoint, and the sums are worth running only when no count or line fault
    // speaks against the window.
    if (!ready) {
      why = "the receiver did not start (\"" + plumbing::Printable(reply->text.substr(0, 200)) + "\")";
    } else if (!after || after->cs != code || after->ip != kReceiverStop) {
      why = "the receiver's registers did not come back whole";
    } else if (ended == kPaused || after->cx != 0) {
      // CX counts the bytes still to come, so 10h left over means 16 missing. A pause with CX at 0
      // means that a full window was asked for and none of it came.
      why = "the receiver had no byte for two seconds, " + Grouped(after->cx == 0 ? 65536 : after->cx) + " of " +
            Grouped(bytes.size()) + " missing";
    } else if ((after->bx & kLineFaults) != 0) {
      why = "the UART saw a fault on the line (line status " + Hex(after->bx & 0xFF) + "h)";
    } else {
      if (const int status = Took(memory_.SetRegisterSurely("DS", segment)); status != kDelivered) return status;
      const Check check = CheckRange(window, 0, static_cast<uint32_t>(bytes.size()));
      if (check == Check::kFailed) return CheckFailed();
      if (check == Check::kMatches) break;
      why = "the bytes in DOS memory differed from the file";
    }
    // `sent` is 0 on the first try, so at 3 the window has gone out four times.
    if (sent == kMostResends) {
      Complain("the " + Grouped(bytes.size()) + " bytes at " + Grouped(window * kWindowBytes) + " still did not arrive "
               "after they were sent again " + std::to_string(kMostResends) + " times (" + why +
               "); DEBUG has written nothing");
      return kTrouble;
    }
    Complain(why + "; the " + Grouped(bytes.size()) + " bytes at " + Grouped(window * kWindowBytes) +
             " are sent again");
    ++blocks_sent_again_;
  }
  delivered_ += bytes.size();
  progress_.Show(delivered_);
  return kDelivered;
}

// The code run with G over the stretch, and its sums compared.
Delivery::Check Delivery::CheckRange(size_t window, uint32_t offset, uint32_t length) {
  // The check code is made sure of first, because sums from damaged code would say nothing about
  // the file.
  if (GuardCheckCode(window) != kDelivered) return Check::kFailed;
  line::BlockSum sum;
  // An offset lies inside the window and fits in 16 bits. The length stays at 32 because a whole
  // window is 65536 bytes, which 16 bits cannot hold.
  const line::Step step =
      memory_.RunSum(CheckSegment(), layout_.WindowSegment(window), static_cast<uint16_t>(offset), length, sum);
  if (Took(step) != kDelivered) return Check::kFailed;
  return sum == line::SumOf(WindowBytes(window).substr(offset, length)) ? Check::kMatches : Check::kDiffers;
}

// The block dumped with D and compared: the rows that hold a wrong byte sent
// again, or, where the dump cannot tell or a wrong byte lies in a run of
// zeros that no row enters, the block's zeros and all its rows.
bool Delivery::Repair(size_t window, const WindowCommands& commands, const Block& block) {
  const std::string_view expected = WindowBytes(window);
  // D takes the last offset, not a length, hence the 1 taken off: 80h bytes at 100h are dumped
  // from 100h to 17Fh.
  const std::optional<line::Reply> dumped =
      session_.Command("D " + Hex(block.offset) + " " + Hex(block.offset + block.length - 1));
  if (!dumped) return false;
  const std::optional<std::vector<line::DumpedByte>> shown = line::ParseDump(dumped->text);
  // When the dump cannot be parsed or has the wrong number of bytes, every byte starts out as
  // wrong, and so all the rows are sent again.
  std::vector<bool> wrong(block.length, !shown || shown->size() != block.length);
  if (shown && shown->size() == block.length) {
    for (size_t i = 0; i < block.length; ++i) {
      // The address shown must be right as well as the value, since the dump crosses the same line
      // and may be garbled itself. The cast keeps a file byte such as FFh from comparing as -1
      // where char is signed.
      wrong[i] = (*shown)[i].offset != block.offset + i ||
                 (*shown)[i].value != static_cast<unsigned char>(expected[block.offset + i]);
    }
  }
  std::vector<Row> rows;
  std::vector<bool> covered(block.length, false);
  for (const Row& row : block.rows) {
    // Row offsets count from the window's start, while both vectors count from the block's: a row
    // at 120h in a block at 100h begins at index 20h.
    const size_t first = row.offset - block.offset;
    std::fill(covered.begin() + first, covered.begin() + first + row.length, true);
    if (std::any_of(wrong.begin() + first, wrong.begin() + first + row.length, [](bool w) { return w; })) {
      rows.push_back(row);
    }
  }
  bool in_zeros = false;
  // A wrong byte that no row covers can be put right only by a fill, as sending rows would leave
  // it as it is.
  for (size_t i = 0; i < block.length; ++i) in_zeros = in_zeros || (wrong[i] && !covered[i]);
  if (in_zeros && !commands.fills.empty()) {
    // This fill clears the whole block, bytes that were right included, so every row has to follow
    // it and not just the wrong ones.
    if (!SendAll(FillCommands(block.offset, block.length, 0))) return false;
    rows = block.rows;
  }
  // The list may be empty, when the dump shows the block as it should be although the sums
  // differed. Nothing is sent then, and the caller's next check decides.
  return SendRows(rows);
}

int Delivery::CheckAndRepair(size_t window, const WindowCommands& commands, const Block& block) {
  // Every repair is followed by a new check, so a block passes only on matching sums, never
  // because rows were sent. At most four checks run, with three repairs between them.
  for (int resent = 0;; ++resent) {
    const Check check = CheckRange(window, block.offset, block.length);
    if (check == Check::kMatches) return kDelivered;
    if (check == Check::kFailed) return CheckFailed();
    if (resent == kMostResends) {
      Complain("the block of " + Grouped(block.length) + " bytes at " + Grouped(window * kWindowBytes + block.offset) +
               " still differed in DOS memory after it was sent again " + std::to_string(kMostResends) +
               " times: the line loses or changes bytes; DEBUG has written nothing");
      return kTrouble;
    }
    if (!Repair(window, commands, block)) return SessionFailed("sending a block again");
    ++blocks_sent_again_;
  }
}

// The whole window summed once more: a row that went astray on the line may
// have landed in a block checked before it. Where the sums differ, each
// block is checked again, and the window after them, as often as a block
// may be sent again.
int Delivery::VerifyWindow(size_t window, const WindowCommands& commands) {
  // Delivery left DS at the last window, and a repair here needs this window's segment.
  if (const int status = Took(memory_.SetRegisterSurely("DS", layout_.WindowSegment(window))); status != kDelivered) {
    return status;
  }
  const auto length = static_cast<uint32_t>(WindowBytes(window).size());
  for (int round = 0;; ++round) {
    const Check check = CheckRange(window, 0, length);
    if (check == Check::kMatches) return kDelivered;
    if (check == Check::kFailed) return CheckFailed();
    // Leaves after the fourth sum that differs, without checking the blocks again, as no sum of
    // the window would follow.
    if (round == kMostResends) break;
    for (const Block& block : commands.blocks) {
      if (const int status = CheckAndRepair(window, commands, block); status != kDelivered) return status;
    }
  }
  Complain("the window of " + Grouped(length) + " bytes at " + Grouped(window * kWindowBytes) +
           " still differed in DOS memory after its blocks were checked again " + std::to_string(kMostResends) +
           " times: the line loses or changes bytes; DEBUG has written nothing");
  return kTrouble;
}

// CS, BX and CX as W uses them, read back with R; the name from the control
// block at CS:5C where this DEBUG keeps it there (the old generation does).
int Delivery::PrepareWrite() {
  const uint64_t size = bytes_.size();
  // W takes the size as BX:CX. For 65539 bytes, 10003h, BX is 1 and CX is 3.
  const auto high = static_cast<uint16_t>(size >> 16);
  const auto low = static_cast<uint16_t>(size & 0xFFFF);
  // W writes from CS:100, and a run of the receiver leaves CS at the check code's segment, so CS
  // is set back along with the size. The single R below then compares all three.
  for (const auto& [name, value] : {std::pair{"CS", layout_.program_segment}, std::pair{"BX", high}, std::pair{"CX", low}}) {
    if (const int status = Took(memory_.SetRegister(name, value)); status != kDelivered) return status;
  }
  line::Registers registers;
  if (const int status = Took(memory_.ReadRegisters(registers)); status != kDelivered) return status;
  if (registers.cs != layout_.program_segment || registers.bx != high || registers.cx != low) {
    Complain("the registers W uses did not read back as set (CS=" + Hex(registers.cs) + " BX=" + Hex(registers.bx) +
             " CX=" + Hex(registers.cx) + "); DEBUG has written nothing");
    return kTrouble;
  }
  std::vector<line::DumpedByte> block;
  const std::string command = "D " + Address(layout_.program_segment, kControlBlock) + " L C";
  if (const int status = Took(memory_.ReadDump(command, kControlBlockName + 1, block)); status != kDelivered) {
    return status;
  }
  std::string held;
  // Starts at 1 to pass over the drive byte.
  for (size_t i = 1; i <= kControlBlockName; ++i) held.push_back(static_cast<char>(block[i].value));
  // A blank name means that this DEBUG does not keep it in the control block, so there is nothing
  // to compare and W may go on. Any other name must match in full.
  if (held == std::string(kControlBlockName, ' ') || held == ControlBlockName(name_.name)) return kDelivered;
  Complain("DEBUG holds the name \"" + plumbing::Printable(held) + "\", not " + name_.name +
           "; DEBUG has written nothing");
  return kTrouble;
}

int Delivery::Write() {
  const std::optional<line::Reply> reply = session_.Command("W", line::Patience::kDisk);
  // Set before the reply is looked at, so that SessionFailed sees it. If a signal stopped the
  // session, it stays false; with any other failure W may have reached the disk, and the promise
  // that nothing was written is dropped.
  written_ = !session_.stopped();
  if (!reply) return SessionFailed("writing");
  const std::optional<uint64_t> count = WrittenCount(reply->text);
  // A wrong or unreadable count is reported and W is not tried again.
  if (count && *count == bytes_.size()) return kDelivered;
  Complain("DEBUG's W answered \"" + plumbing::Printable(reply->text) + "\", not that it wrote " +
           Grouped(bytes_.size()) + " bytes: " + name_.name + " on DOS may not be the file");
  return kTrouble;
}

}  // namespace send
