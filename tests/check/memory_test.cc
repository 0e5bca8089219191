// hexscrib-check keeps what its verdict needs, not what each line or each W
// of the script gives: any script up to the 4 MiB it reads takes a fixed
// amount of memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "check/files.h"
#include "support/check_runs.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::TempDir;

constexpr long kBoundKib = 64 * 1024;

const std::string kHeader = "NA.TXT\r\nRCX\r\nFF00\r\nE 100 41\r\n";

// `line` again and again after `start`, for as long as the script stays
// within `size` bytes.
std::string Repeated(const std::string& start, const std::string& line, size_t size) {
  std::string script = start;
  while (script.size() + line.size() <= size) script += line;
  return script;
}

struct Measured {
  int exit_status = -1;
  long peak_kib = -1;
};

Measured MeasureCheck(const std::string& script) {
  TempDir dir;
  dir.WriteFile("script.dbg", script);
  BinaryRun run;
  run.binary = PEAK_MEMORY_BINARY;
  run.arguments = {testing_support::HexscribCheckBinary(), "script.dbg"};
  run.directory = dir.path();
  const BinaryResult result = testing_support::RunHexscrib(run);
  Measured measured;
  if (result.exit_status != 0 ||
      std::sscanf(result.standard_output.c_str(), "%d %ld", &measured.exit_status, &measured.peak_kib) != 2) {
    ADD_FAILURE() << "peak_memory: " << result.standard_output << result.standard_error;
  }
  return measured;
}

struct MemoryCase {
  const char* label;
  std::string script;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.label; }

class Memory : public testing::TestWithParam<MemoryCase> {};

// Against a script of one W, so that what the run-time and a sanitizer take
// whatever the script is does not count.
TEST_P(Memory, StaysWithinAFixedBound) {
  const Measured one_write = MeasureCheck(kHeader + "W\r\n");
  const Measured measured = MeasureCheck(GetParam().script);
  EXPECT_EQ(measured.exit_status, 1);
  EXPECT_LE(measured.peak_kib, one_write.peak_kib + kBoundKib)
      << "one W: " << one_write.peak_kib << " KiB, " << GetParam().label << ": " << measured.peak_kib << " KiB";
}

// Scripts of lines that each give the check work: W of bytes no E row
// stores (a finding and a file each), empty lines, and lines of a command the
// check does not follow, each apart from the next, so that every one is a
// line of the report.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Memory,
    testing::Values(MemoryCase{"ThreeThousandWrites", Repeated(kHeader, "W\r\n", kHeader.size() + 3 * 3000)},
                    MemoryCase{"FourMebibytesOfWrites", Repeated(kHeader, "W\r\n", check::kLongestScript)},
                    MemoryCase{"FourMebibytesOfEmptyLines", Repeated({}, "\r\n", check::kLongestScript)},
                    MemoryCase{"FourMebibytesOfFindings", Repeated({}, "D\r\n\r\n", check::kLongestScript)}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

}  // namespace
