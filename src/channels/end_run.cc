// The end routine, and the ways a run reaches it.
#include "channels/end_run.h"

#include "channels/break_check.h"
#include "channels/console.h"
#include "channels/failure.h"
#include "channels/failure_codes.h"
#include "channels/fatal_report.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

constexpr int kClosingPromptPauseMs = 300;
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kClosingPrompt = "Hit any key to return to system";

void CloseChannel(Runtime& runtime, ChannelRecord& record) {
  runtime.end.channel_being_closed = record.number;
  if (record.direction == Direction::kWriting && !record.character_device && record.has_handle) {
    FlushChannel(runtime, record);
    const dos::Status moved = runtime.dos.SeekToEnd(record.handle);
    RaiseIfCritical(runtime, moved);
    if (!moved.ok()) RaiseFailure(runtime, err::kBadRecordNumber);
  }
  if (record.has_handle) {
    record.has_handle = false;
    const dos::Status closed = runtime.dos.Close(record.handle);
    if (!closed.ok()) RaiseTransferFailure(runtime, closed, record.character_device);
  }
  runtime.end.channel_being_closed = 0;
  runtime.channels.Drop(record.number);
}

void CloseEveryChannel(Runtime& runtime) {
  ChannelList& channels = runtime.channels;
  for (int number = channels.LowestNumber(); number != 0; number = channels.LowestNumber()) {
    CloseChannel(runtime, *channels.Find(number));
  }
}

void ShowClosingPrompt(Runtime& runtime) {
  WriteCharacterOutput(runtime, "\r\n");
  WriteCharacterOutput(runtime, kClosingPrompt);
  runtime.dos.Pause(kClosingPromptPauseMs);
  runtime.dos.FlushKeyboard();
  runtime.dos.WaitForKey();
  WriteCharacterOutput(runtime, "\r\n");
}

// A signal from outside ends the run as the end routine does from its second
// step, OutFile receiving its waiting lines, but without "*Break*" and
// without the prompt; the DOS layer then ends the process by the signal.
[[noreturn]] void LeaveOnEndingSignal(Runtime& runtime) {
  runtime.errors.pending = err::kNone;
  SetExitStatus(runtime, ExitStatus::kFailed);
  CloseChannelsAndLeave(runtime);
}

// "*Break*", with no line end before or after it, then the end routine from
// its second step with a code of its own pending. A break check also takes
// an ending signal; that one ends the run its own way.
[[noreturn]] void LeaveOnBreakRequest(Runtime& runtime) {
  if (runtime.dos.EndingSignal() != 0) LeaveOnEndingSignal(runtime);
  runtime.dos.FlushKeyboard();
  WriteCharacterOutput(runtime, kBreakText);
  runtime.errors.pending = err::kBreak;
  SetExitStatus(runtime, ExitStatus::kBreak);
  CloseChannelsAndLeave(runtime);
}

// The fatal report, then the end routine from its second step.
[[noreturn]] void LeaveWithFatalReport(Runtime& runtime, const UndeliverableFailure& failure) {
  ShowFatalReport(runtime, failure);
  SetExitStatus(runtime, ExitStatus::kFailed);
  CloseChannelsAndLeave(runtime);
}

}  // namespace

void SetExitStatus(Runtime& runtime, ExitStatus status) { runtime.end.exit_status = status; }

void EndRun(Runtime& runtime) {
  runtime.errors.pending = err::kNone;
  CloseChannelsAndLeave(runtime);
}

void CloseChannelsAndLeave(Runtime& runtime) {
  runtime.errors.inside_handler = true;
  CloseEveryChannel(runtime);
  const ConsoleState& console = runtime.console;
  if (runtime.errors.pending != err::kNone && !console.input_redirected &&
      !console.output_redirected) {
    ShowClosingPrompt(runtime);
  }
  runtime.dos.SetBreakChecking(runtime.end.saved_break_checking);
  runtime.dos.RestoreAtEnd();
  throw LeavingWithStatus{static_cast<int>(runtime.end.exit_status)};
}

int RunCatchingWaysOut(Runtime& runtime, const std::function<void()>& body) {
  // Each way out may fail again while the end routine closes the channels; it
  // then starts over on the channels still open, as the end routine does.
  std::function<void()> next = [&] {
    body();
    EndRun(runtime);  // a body that returns still ends through the end routine
  };
  while (true) {
    try {
      next();
    } catch (const LeavingWithStatus& leaving) {
      return leaving.status;
    } catch (const BreakRequested&) {
      next = [&] { LeaveOnBreakRequest(runtime); };
    } catch (const UndeliverableFailure& failure) {
      next = [&runtime, failure] { LeaveWithFatalReport(runtime, failure); };
    }
  }
}

}  // namespace hexscrib
