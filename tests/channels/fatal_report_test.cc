// The fatal report's address names the failing call by the number of its
// source file and its line: every file that can raise a failure must have a
// number, and the numbers a user may have noted keep their meaning.
#include "channels/fatal_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// The source files of the tool in which a failure can be raised: those that
// call one of the raising functions, whose default argument records where.
std::vector<std::filesystem::path> FilesThatRaise() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path source = std::filesystem::path(HEXSCRIB_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".cc" && path.extension() != ".h") continue;
    // hexscrib-check and hexscrib-exact raise nothing of the tool's.
    const std::string folder = path.parent_path().filename().string();
    if (folder == "check" || folder == "exact") continue;
    const std::string text = testing_support::ReadWholeFile(path.string());
    for (const char* call : {"RaiseFailure(", "RaiseTransferFailure(", "RaiseIfCritical("}) {
      if (text.find(call) != std::string::npos) {
        files.push_back(path);
        break;
      }
    }
  }
  return files;
}

TEST(FatalReport, EverySourceFileThatRaisesAFailureHasANumber) {
  const std::vector<std::filesystem::path> files = FilesThatRaise();
  ASSERT_GT(files.size(), 5u) << "no source files found under " << HEXSCRIB_SOURCE_DIR;
  for (const std::filesystem::path& path : files) {
    // The failure's header declares the functions; it raises nothing itself.
    if (path.filename() == "failure.h" || path.filename() == "failure_codes.h") continue;
    EXPECT_NE(hexscrib::SourceFileNumber(path.c_str()), 0) << path << " raises failures but has no number";
  }
}

TEST(FatalReport, TheNumbersKeepTheirMeaning) {
  const struct {
    const char* file;
    uint16_t number;
  } known[] = {{"src/front/run_driver.cc", 1}, {"src/encoder/source_lines.cc", 4}, {"src/encoder/rows.cc", 5},
               {"src/channels/opening.cc", 9}, {"src/channels/output.cc", 10},     {"src/channels/end_run.cc", 12},
               {"fatal_report.cc", 20},        {"no_such_file.cc", 0}};
  for (const auto& k : known) EXPECT_EQ(hexscrib::SourceFileNumber(k.file), k.number) << k.file;
}

}  // namespace
