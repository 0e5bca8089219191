// The run driver.
#include "front/run_driver.h"

#include <optional>

#include "channels/break_check.h"
#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "channels/output.h"
#include "channels/start_up.h"
#include "encoder/rows.h"
#include "encoder/source_lines.h"
#include "encoder/trailer.h"
#include "front/command_line.h"
#include "front/error_report.h"

namespace hexscrib {
namespace {

// The usage screen alone: the report with no failure pending.
[[noreturn]] void GoToUsageScreen(Program& program, ExitStatus status) {
  SetExitStatus(program.runtime, status);
  ErrorReport(program);
}

// Every step begins with a break check: the break key is acted on between
// steps, never inside one.
void ReadAndSplitCommandTail(Program& program, const std::vector<std::string>& arguments) {
  Runtime& runtime = program.runtime;
  RunState& run = program.run;
  CheckBreak(runtime);
  const std::optional<std::string> raw_tail = RebuildCommandTail(arguments);
  if (!raw_tail) GoToUsageScreen(program, ExitStatus::kUsageOnly);
  run.command_text = ReadCommandText(program.texts, *raw_tail);
  CheckBreak(runtime);
  if (run.command_text.empty()) GoToUsageScreen(program, ExitStatus::kUsageOnly);
  CheckBreak(runtime);
  std::optional<SplitNames> names = SplitCommandText(program.texts, run.command_text.view());
  if (!names) GoToUsageScreen(program, ExitStatus::kUsageOnly);
  CheckBreak(runtime);
  run.in_file = std::move(names->in_file);
  CheckBreak(runtime);
  run.out_file = std::move(names->out_file);
}

// Opening, conversion and closing, with the error report as destination.
[[noreturn]] void Convert(Program& program) {
  Runtime& runtime = program.runtime;
  RunState& run = program.run;
  CheckBreak(runtime);
  run.file_role.Assign("One");
  CheckBreak(runtime);
  OpenChannel(runtime, run.in_file.view(), kInFileChannel, Direction::kReading);
  CheckBreak(runtime);
  run.file_role.Assign("Two");
  CheckBreak(runtime);
  OpenChannel(runtime, run.out_file.view(), kOutFileChannel, Direction::kWriting);
  CheckBreak(runtime);
  program.rows.row_text.Clear();
  CheckBreak(runtime);
  program.rows.row_fill = 0;
  while (true) {
    CheckBreak(runtime);
    if (AtEndOfInput(runtime, kInFileChannel)) break;
    CheckBreak(runtime);
    ReadSourceLine(runtime, run.gathering, kInFileChannel, run.line);
    CheckBreak(runtime);
    EncodeLine(runtime, program.rows, run.line.view());
  }
  CheckBreak(runtime);
  FinishRows(runtime, program.rows);
  CheckBreak(runtime);
  WriteTrailer(runtime, program.texts, run.in_file.view(), program.rows.byte_total);
  CheckBreak(runtime);
  ReportCompletion(runtime, program.texts, run.in_file.view(), run.out_file.view());
  CheckBreak(runtime);
  SetExitStatus(runtime, ExitStatus::kCompleted);
  EndRun(runtime);
}

}  // namespace

void ProbeOutFile(Program& program) {
  Runtime& runtime = program.runtime;
  CheckBreak(runtime);
  program.run.probe_answer.Assign("Y");
  CheckBreak(runtime);
  SetErrorDestination(runtime, ErrorDestination::kProbeHandler);
  try {
    CheckBreak(runtime);
    OpenChannel(runtime, program.run.out_file.view(), kProbeChannel, Direction::kReading);
  } catch (const DeliveredFailure&) {
    program.run.probe_answer.Assign("N");
    ResumeAt(runtime);
  }
}

void RunDriver(Program& program, const std::vector<std::string>& arguments) {
  Runtime& runtime = program.runtime;
  ReadAndSplitCommandTail(program, arguments);
  ProbeOutFile(program);
  CheckBreak(runtime);
  // No destination while the probe's answer is acted on: a failure here
  // ends with the fatal report and never reaches the opening phase.
  SetErrorDestination(runtime, ErrorDestination::kNone);
  CheckBreak(runtime);
  if (program.run.probe_answer == "Y") {
    Text refusal(program.run.out_file);
    refusal.Append(" already exists.");
    WriteLine(runtime, refusal.view());
    GoToUsageScreen(program, ExitStatus::kFailed);
  }
  CheckBreak(runtime);
  SetErrorDestination(runtime, ErrorDestination::kErrorReport);
  try {
    Convert(program);
  } catch (const DeliveredFailure&) {
  }
  ErrorReport(program);
}

int RunProgram(Program& program, const std::vector<std::string>& arguments) {
  StartUp(program.runtime);
  return RunCatchingWaysOut(program.runtime, [&] { RunDriver(program, arguments); });
}

int RunProgram(dos::DosServices& services, const std::vector<std::string>& arguments) {
  Program program(services);
  return RunProgram(program, arguments);
}

}  // namespace hexscrib
