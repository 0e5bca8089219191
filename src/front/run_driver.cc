#include "front/run_driver.h"

#include <optional>

#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "channels/output.h"
#include "encoder/rows.h"
#include "encoder/source_lines.h"
#include "encoder/trailer.h"
#include "front/command_line.h"
#include "front/error_report.h"

namespace hexscrib {

RunState run_state;

namespace {

constexpr int kInFileChannel = 1;
constexpr int kOutFileChannel = 2;
constexpr int kProbeChannel = 4;

// The usage screen alone: the report with no failure pending.
[[noreturn]] void GoToUsageScreen(ExitStatus status) {
  SetExitStatus(status);
  ErrorReport();
}

void ReadAndSplitCommandTail(const std::vector<std::string>& arguments) {
  CheckBreak();
  const std::optional<std::string> raw_tail = RebuildCommandTail(arguments);
  if (!raw_tail) GoToUsageScreen(ExitStatus::kUsageOnly);
  run_state.command_text = ReadCommandText(*raw_tail);
  CheckBreak();
  if (run_state.command_text.empty()) GoToUsageScreen(ExitStatus::kUsageOnly);
  CheckBreak();
  std::optional<SplitNames> names = SplitCommandText(run_state.command_text.view());
  if (!names) GoToUsageScreen(ExitStatus::kUsageOnly);
  CheckBreak();
  run_state.in_file = std::move(names->in_file);
  CheckBreak();
  run_state.out_file = std::move(names->out_file);
}

// Opening, conversion and closing, with the error report as destination.
[[noreturn]] void Convert() {
  CheckBreak();
  run_state.file_role.Assign("One");
  CheckBreak();
  OpenChannel(run_state.in_file.view(), kInFileChannel, Direction::kReading);
  CheckBreak();
  run_state.file_role.Assign("Two");
  CheckBreak();
  OpenChannel(run_state.out_file.view(), kOutFileChannel, Direction::kWriting);
  CheckBreak();
  row_state.row_text.Assign({});
  CheckBreak();
  row_state.row_fill = 0;
  while (true) {
    CheckBreak();
    if (AtEndOfInput(kInFileChannel)) break;
    CheckBreak();
    run_state.line = ReadSourceLine(kInFileChannel);
    CheckBreak();
    EncodeLine(run_state.line.view());
  }
  CheckBreak();
  FinishRows();
  CheckBreak();
  WriteTrailer(run_state.in_file.view());
  CheckBreak();
  ReportCompletion(run_state.in_file.view(), run_state.out_file.view());
  CheckBreak();
  SetExitStatus(ExitStatus::kCompleted);
  EndRun();
}

}  // namespace

void ProbeOutFile() {
  CheckBreak();
  run_state.probe_answer.Assign("Y");
  CheckBreak();
  SetErrorDestination(ErrorDestination::kProbeHandler);
  try {
    CheckBreak();
    OpenChannel(run_state.out_file.view(), kProbeChannel, Direction::kReading);
  } catch (const DeliveredFailure&) {
    run_state.probe_answer.Assign("N");
    ResumeAt();
  }
}

void RunDriver(const std::vector<std::string>& arguments) {
  ReadAndSplitCommandTail(arguments);
  ProbeOutFile();
  CheckBreak();
  SetErrorDestination(ErrorDestination::kNone);
  CheckBreak();
  if (run_state.probe_answer == "Y") {
    Text refusal(run_state.out_file);
    refusal.Append(" already exists.");
    WriteLine(refusal.view());
    GoToUsageScreen(ExitStatus::kFailed);
  }
  CheckBreak();
  SetErrorDestination(ErrorDestination::kErrorReport);
  try {
    Convert();
  } catch (const DeliveredFailure&) {
  }
  ErrorReport();
}

int RunProgram(dos::DosServices& services, const std::vector<std::string>& arguments) {
  run_state = RunState{};
  row_state = RowState{};
  StartUp(services);
  try {
    RunDriver(arguments);
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

}  // namespace hexscrib
