// The channel side of one run: the DOS services the run was started with, the
// channel list, the output selection, the error state, the console, the break
// state and what the end routine keeps. The Program owns one; every operation of the
// channels receives it.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "channels/channel.h"
#include "channels/error_codes.h"
#include "dos/dos_services.h"

namespace hexscrib {

enum class ErrorDestination : uint8_t { kNone, kProbeHandler, kErrorReport };

struct ErrorState {
  ErrorDestination destination = ErrorDestination::kNone;
  ErrorCode pending = err::kNone;
  bool inside_handler = false;
};

enum class ConsoleRoute : uint8_t { kScreen, kStandardOutput };

struct ConsoleState {
  ConsoleRoute route = ConsoleRoute::kStandardOutput;
  uint8_t width = 80;
  uint8_t column = 0;
  bool input_redirected = true;
  bool output_redirected = true;
  std::vector<uint8_t> line;  // a line with its line end on the standard-output route
};

enum class ExitStatus : int {
  kCompleted = 0,
  kFailed = 1,     // a failure or a refusal
  kUsageOnly = 2,  // the command tail could not be split
  kBreak = 130,
};

struct EndState {
  ExitStatus exit_status = ExitStatus::kFailed;
  bool saved_break_checking = true;
  int channel_being_closed = 0;  // 0: none
};

// Set for the first break check, which installs the keyboard handler.
inline const volatile std::sig_atomic_t kFirstCheck = 1;

// The break request itself is noted by the DOS layer's keyboard handler in
// the flag this points to; until the handler is installed it points to
// kFirstCheck.
struct BreakState {
  const volatile std::sig_atomic_t* flag = &kFirstCheck;
};

// The output selection's value when no channel is selected.
inline constexpr int kConsoleSelected = 0;

struct Runtime {
  explicit Runtime(dos::DosServices& services) : dos(services) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  dos::DosServices& dos;
  ChannelList channels;
  int selected_channel = kConsoleSelected;
  ErrorState errors;
  ConsoleState console;
  BreakState breaks;
  EndState end;
};

}  // namespace hexscrib
