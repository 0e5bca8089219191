// The hot path over the fake DOS layer, so that the file system and the
// terminal do not blur the figures: encoding lines into rows, reading lines
// from a channel's buffer, and whole runs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "channels/channel.h"
#include "channels/failure.h"
#include "channels/opening.h"
#include "channels/start_up.h"
#include "dos/testing/fake_dos.h"
#include "encoder/rows.h"
#include "encoder/source_lines.h"
#include "front/program.h"
#include "front/run_driver.h"

namespace {

// CR LF lines of 0 to 71 printable characters.
std::string TextInput(size_t bytes) {
  std::string text;
  std::mt19937 random(7);
  while (text.size() < bytes) {
    const size_t length = random() % 72;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(' ' + random() % 95));
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

// A program started over a fake DOS with InFile and OutFile open, as the run
// driver leaves them before its main loop.
struct OpenProgram {
  explicit OpenProgram(const std::string& input) : program(fake) {
    fake.SetBenchmarkMode(true);
    fake.AddFile("C:\\IN.TXT", input);
    hexscrib::StartUp(program.runtime);
    hexscrib::SetErrorDestination(program.runtime, hexscrib::ErrorDestination::kErrorReport);
    hexscrib::OpenChannel(program.runtime, "IN.TXT", hexscrib::kInFileChannel,
                          hexscrib::Direction::kReading);
    hexscrib::OpenChannel(program.runtime, "OUT.DBG", hexscrib::kOutFileChannel,
                          hexscrib::Direction::kWriting);
  }
  dos::FakeDos fake;
  hexscrib::Program program;
};

void EncodeLines(benchmark::State& state) {
  const std::string line(static_cast<size_t>(state.range(0)), 'x');
  OpenProgram open("");
  for (auto _ : state) {
    hexscrib::EncodeLine(open.program.runtime, open.program.rows, line);
    // Keeps the fake's OutFile from growing without end.
    if (open.program.rows.byte_total > (1 << 30)) state.SkipWithError("too many bytes");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(EncodeLines)->Arg(28)->Arg(255)->Unit(benchmark::kNanosecond);

void ReadLines(benchmark::State& state) {
  const std::string input = TextInput(1 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    OpenProgram open(input);
    hexscrib::RunState& run = open.program.run;
    state.ResumeTiming();
    while (!hexscrib::AtEndOfInput(open.program.runtime, hexscrib::kInFileChannel)) {
      hexscrib::ReadSourceLine(open.program.runtime, run.gathering, hexscrib::kInFileChannel,
                               run.line);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

BENCHMARK(ReadLines)->Unit(benchmark::kMillisecond);

void ConvertTextFile(benchmark::State& state) {
  const std::string input = TextInput(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    dos::FakeDos fake;
    fake.SetBenchmarkMode(true);
    fake.AddFile("C:\\IN.TXT", input);
    benchmark::DoNotOptimize(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(ConvertTextFile)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
