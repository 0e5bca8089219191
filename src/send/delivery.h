// The conversation that delivers a file to DEBUG, once DEBUG is at its
// prompt: the name looked up on DOS, the room measured, the check code
// entered after the file's place, the file entered window by window and
// checked block by block, every window checked once more as a whole, the
// registers and the name W uses read back, and only then W.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "line/debug_memory.h"
#include "line/debug_session.h"
#include "line/dump_lines.h"
#include "line/memory_layout.h"
#include "line/progress.h"
#include "line/registers.h"
#include "plumbing/dos_names.h"
#include "send/options.h"
#include "send/rows.h"

namespace send {

// A signal was noted and the conversation stopped before its next command.
inline constexpr int kStopped = -1;

class Delivery {
 public:
  Delivery(const Options& options, std::string_view bytes, plumbing::NameWritten name,
           line::DebugSession& session);

  // kDelivered, kCannotDeliver, kTrouble or kStopped; messages on standard error.
  int Run();

 private:
  enum class Check : uint8_t { kMatches, kDiffers, kFailed };

  int LookUpName();
  int MeasureRoom();
  int EnterCheckCode();
  // Before a run of the check in the last window: the code read back, and
  // entered again where a row sent astray has landed on it.
  int GuardCheckCode(size_t window);
  int DeliverWindow(size_t window);
  // --fast: the receiver entered beside the check code, and each window
  // sent to it as raw bytes.
  int EnterReceiver();
  int ReceiveWindow(size_t window);
  int VerifyWindow(size_t window, const WindowCommands& commands);
  int PrepareWrite();
  int Write();

  // Sends the commands; an answer other than the prompt alone is left to
  // the check of the block.
  bool SendAll(const std::vector<std::string>& commands);
  bool SendRows(const std::vector<Row>& rows);
  // kDelivered after kDone; else the message, and the status.
  int Took(line::Step step);
  // The block checked, and its rows sent again where it differs, at most
  // kMostResends times.
  int CheckAndRepair(size_t window, const WindowCommands& commands, const Block& block);
  // kFailed once a message has said why.
  Check CheckRange(size_t window, uint32_t offset, uint32_t length);
  int CheckFailed() const;
  bool Repair(size_t window, const WindowCommands& commands, const Block& block);

  std::string_view WindowBytes(size_t window) const;
  uint16_t CheckSegment() const { return layout_.CheckSegment(bytes_.size()); }
  void Complain(const std::string& message);
  // The status after the session failed: stopped, or DEBUG answered wrong.
  int SessionFailed(std::string_view doing);

  const Options& options_;
  std::string_view bytes_;
  plumbing::NameWritten name_;
  line::DebugSession& session_;
  line::DebugMemory memory_;
  line::MemoryLayout layout_;
  line::Progress progress_;
  uint64_t delivered_ = 0;
  int blocks_sent_again_ = 0;
  bool written_ = false;  // W was sent
};

}  // namespace send
