// hexscrib-check keeps what its verdict needs, not what each line or each W
// of the script gives: any script up to the 4 MiB it reads takes little more
// memory than its own bytes, and an original of any size is read as it
// goes, never held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "check/files.h"
#include "support/check_runs.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::TempDir;

// Beyond the script's own bytes: what the check keeps (two segments, the
// last file of each generation, the files it lists), and what
// AddressSanitizer adds around each allocation.
constexpr long kSlackKib = 8 * 1024;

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

// An original of `size` bytes of text, or a sparse one of that size.
struct OriginalFile {
  size_t size = 0;
  bool sparse = false;
};

Measured MeasureCheck(const std::string& script, const std::optional<OriginalFile>& original = std::nullopt) {
  TempDir dir;
  dir.WriteFile("script.dbg", script);
  BinaryRun run;
  run.binary = PEAK_MEMORY_BINARY;
  run.arguments = {testing_support::HexscribCheckBinary(), "script.dbg"};
  if (original) {
    const int fd = open(dir.PathOf("original.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (original->sparse) {
      EXPECT_EQ(ftruncate(fd, static_cast<off_t>(original->size)), 0);
    } else {
      const std::string block(1 << 20, 'a');
      for (size_t written = 0; written < original->size; written += block.size()) {
        EXPECT_EQ(write(fd, block.data(), std::min(block.size(), original->size - written)),
                  static_cast<ssize_t>(std::min(block.size(), original->size - written)));
      }
    }
    close(fd);
    run.arguments.push_back("original.txt");
  }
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
  std::optional<OriginalFile> original;
  int exit_status = 1;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.label; }

class Memory : public testing::TestWithParam<MemoryCase> {};

// Against a script of one W, so that what the run-time and a sanitizer take
// whatever the script is does not count.
TEST_P(Memory, StaysWithinTheScriptAndALittleMore) {
  const Measured one_write = MeasureCheck(kHeader + "W\r\n");
  const MemoryCase& c = GetParam();
  const Measured measured = MeasureCheck(c.script, c.original);
  EXPECT_EQ(measured.exit_status, c.exit_status);
  const long bound = one_write.peak_kib + static_cast<long>(c.script.size() / 1024) + kSlackKib;
  EXPECT_LE(measured.peak_kib, bound) << "one W: " << one_write.peak_kib << " KiB, " << c.label << ": "
                                      << measured.peak_kib << " KiB";
}

// An N and a W of a whole segment for each of `count` names, each after a
// row that changes the segment, so that each is hashed.
std::string ManyFiles(int count) {
  std::string script = kHeader;
  for (int i = 0; i < count; ++i) script += "E 100 " + std::to_string(i % 100) + "\r\nNF" + std::to_string(i) + "\r\nW\r\n";
  return script;
}

// Scripts of lines that each give the check work: W of bytes no E row
// stores (a finding and a file each), empty lines, lines of a command the
// check does not follow, each apart from the next, so that every one is a
// line of the report, lines that end in LF alone, and many files; and
// originals far larger than any file DEBUG writes, read as they go or
// refused by their size.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Memory,
    testing::Values(MemoryCase{"ThreeThousandWrites", Repeated(kHeader, "W\r\n", kHeader.size() + 3 * 3000), std::nullopt, 1},
                    MemoryCase{"FourMebibytesOfWrites", Repeated(kHeader, "W\r\n", check::kLongestScript), std::nullopt, 1},
                    MemoryCase{"FourMebibytesOfEmptyLines", Repeated({}, "\r\n", check::kLongestScript), std::nullopt, 1},
                    MemoryCase{"FourMebibytesOfFindings", Repeated({}, "D\r\n\r\n", check::kLongestScript), std::nullopt, 1},
                    MemoryCase{"FourMebibytesOfLineFeedLines", Repeated({}, "W\n", check::kLongestScript), std::nullopt, 1},
                    MemoryCase{"ManyFiles", ManyFiles(1100), std::nullopt, 1},
                    MemoryCase{"SixtyMebibyteOriginal", kHeader + "W\r\n", OriginalFile{size_t{60} << 20, false}},
                    MemoryCase{"OriginalOverTheLimit", kHeader + "W\r\n",
                               OriginalFile{check::kLongestOriginal + 1, true}, 2}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

}  // namespace
