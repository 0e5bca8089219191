// Throughput of whole runs over the fake DOS layer, so the file system and the
// terminal do not blur the figures.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "dos/fake_dos.h"
#include "front/run_driver.h"

namespace {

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

void ConvertTextFile(benchmark::State& state) {
  const std::string input = TextInput(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    dos::FakeDos fake;
    fake.AddFile("C:\\IN.TXT", input);
    benchmark::DoNotOptimize(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(ConvertTextFile)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void ConvertOneLongLine(benchmark::State& state) {
  const std::string input(32766, 'x');
  for (auto _ : state) {
    dos::FakeDos fake;
    fake.AddFile("C:\\IN.TXT", input);
    benchmark::DoNotOptimize(hexscrib::RunProgram(fake, {"in.txt", "out.dbg"}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32766);
}

BENCHMARK(ConvertOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace
