#include "channels/end_run.h"

#include "channels/channel.h"
#include "channels/console.h"
#include "channels/failure.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

constexpr int kClosingPromptPauseMs = 300;

struct EndRunState {
  ExitStatus exit_status = ExitStatus::kFailed;
  bool saved_break_checking = true;
  bool keyboard_handler_installed = false;
  int channel_being_closed = 0;
};

EndRunState end_state;

void CloseChannel(ChannelRecord& record) {
  dos::DosServices& services = dos::Dos();
  end_state.channel_being_closed = record.number;
  if (record.direction == Direction::kWriting && !record.character_device && record.has_handle) {
    FlushChannel(record);
    const dos::Status moved = services.SeekToEnd(record.handle);
    if (moved.kind == dos::Status::Kind::kCritical) RaiseFailure(CriticalErrorCode(moved));
    if (!moved.ok()) RaiseFailure(err::kBadRecordNumber);
  }
  if (record.has_handle) {
    record.has_handle = false;
    const dos::Status closed = services.Close(record.handle);
    if (!closed.ok()) RaiseTransferFailure(closed, record.character_device);
  }
  end_state.channel_being_closed = 0;
  channel_list.Drop(record.number);
}

void CloseEveryChannel() {
  for (int number = channel_list.LowestNumber(); number != 0; number = channel_list.LowestNumber()) {
    CloseChannel(*channel_list.Find(number));
  }
}

void ShowClosingPrompt() {
  dos::DosServices& services = dos::Dos();
  WriteCharacterOutput("\r\n");
  WriteCharacterOutput("Hit any key to return to system");
  services.Pause(kClosingPromptPauseMs);
  services.FlushKeyboard();
  services.WaitForKey();
  WriteCharacterOutput("\r\n");
}

}  // namespace

void StartUp(dos::DosServices& services) {
  dos::UseDosServices(services);
  error_state = ErrorState{};
  channel_list.Clear();
  SelectConsoleOutput();
  end_state = EndRunState{};
  ChooseConsoleRoute();
  end_state.saved_break_checking = services.BreakChecking();
  services.SetBreakChecking(false);
  ExamineScreen();
}

void SetExitStatus(ExitStatus status) { end_state.exit_status = status; }

void EndRun() {
  error_state.pending = err::kNone;
  FinishRun();
}

void FinishRun() {
  error_state.inside_handler = true;
  CloseEveryChannel();
  if (error_state.pending != err::kNone && !console.input_redirected &&
      !console.output_redirected) {
    ShowClosingPrompt();
  }
  dos::DosServices& services = dos::Dos();
  services.SetBreakChecking(end_state.saved_break_checking);
  services.RestoreAtEnd();
  throw RunEnded{static_cast<int>(end_state.exit_status)};
}

void CheckBreak() {
  dos::DosServices& services = dos::Dos();
  if (!end_state.keyboard_handler_installed) {
    services.InstallKeyboardHandler();
    end_state.keyboard_handler_installed = true;
  }
  if (services.TakeBreakRequest()) ActOnBreak();
}

void ActOnBreak() {
  dos::Dos().FlushKeyboard();
  WriteCharacterOutput("*Break*");
  error_state.pending = err::kBreak;
  SetExitStatus(ExitStatus::kBreak);
  FinishRun();
}

void DropChannelBeingClosed() {
  const int number = end_state.channel_being_closed;
  if (number == 0) return;
  end_state.channel_being_closed = 0;
  ChannelRecord* record = channel_list.Find(number);
  if (record == nullptr) return;
  if (record->has_handle) dos::Dos().Close(record->handle);
  channel_list.Drop(number);
}

}  // namespace hexscrib
