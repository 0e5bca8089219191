// The quick paths of reading and encoding are taken only while no break is
// pending. A fake whose break flag stays clear takes them; one that counts
// every break check takes every step one by one. Both must leave the same
// bytes everywhere, whatever the input and wherever a step fails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dos/fake_dos.h"
#include "front/program.h"
#include "front/run_driver.h"

namespace {

struct Outcome {
  int status = 0;
  std::string out_file;
  std::string standard_output;
  std::string screen;
};

Outcome Convert(const std::string& input, bool counted, bool on_screen, size_t capacity) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\IN.TXT", input);
  fake.SetBreakChecksCounted(counted);
  if (on_screen) fake.SetConsole(true, true);
  hexscrib::Program program(fake);
  if (capacity != 0) program.texts.SetCapacity(capacity);
  Outcome outcome;
  outcome.status = hexscrib::RunProgram(program, {"in.txt", "out.dbg"});
  if (fake.HasFile("C:\\WORK\\OUT.DBG")) outcome.out_file = fake.FileBytes("C:\\WORK\\OUT.DBG");
  outcome.standard_output = fake.standard_output();
  outcome.screen = fake.screen();
  return outcome;
}

// Every line length from 0 to 40, bytes of every kind (1Ah only at the end,
// where it ends a disk file), lone CRs and LFs, NULs, lines past 255 bytes,
// and seeded mixes of them all.
std::vector<std::string> Inputs() {
  std::vector<std::string> inputs;
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x1A) all_bytes.push_back(static_cast<char>(b));
  }
  inputs.push_back(all_bytes + "\x1A" "after the mark");
  std::string lengths;
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t i = 0; i < length; ++i) lengths.push_back(static_cast<char>(' ' + (i * 7 + length) % 95));
    lengths += "\r\n";
  }
  inputs.push_back(lengths);
  inputs.push_back("a\rb\nc\n\rd\r\re\0f\r\n\n\n\r\n\0\r\n");
  inputs.push_back(std::string(300, 'x') + "\r\n" + std::string(1000, '\x0F') + "\r\nend");
  std::mt19937 random(12);
  const char pieces[] = {'\r', '\n', '\0', 'a', 'b', '\x05', '\x7F', '\xFF', ' '};
  for (int mix = 0; mix < 12; ++mix) {
    std::string text;
    const size_t size = 200 + random() % 2000;
    while (text.size() < size) text.push_back(pieces[random() % sizeof pieces]);
    inputs.push_back(text);
  }
  return inputs;
}

TEST(QuickPaths, LeaveTheBytesOfTheStepByStepWay) {
  // 0: the usual text storage; the others make a step fail somewhere.
  const size_t capacities[] = {0, 160, 200, 260, 400, 700, 1200, 2500};
  for (const std::string& input : Inputs()) {
    for (const size_t capacity : capacities) {
      for (const bool on_screen : {false, true}) {
        const Outcome quick = Convert(input, false, on_screen, capacity);
        const Outcome stepwise = Convert(input, true, on_screen, capacity);
        const std::string where = "input of " + std::to_string(input.size()) +
                                  " bytes, capacity " + std::to_string(capacity) +
                                  (on_screen ? ", screen" : ", standard output");
        EXPECT_EQ(quick.status, stepwise.status) << where;
        EXPECT_EQ(quick.out_file, stepwise.out_file) << where;
        EXPECT_EQ(quick.standard_output, stepwise.standard_output) << where;
        EXPECT_EQ(quick.screen, stepwise.screen) << where;
      }
    }
  }
}

}  // namespace
