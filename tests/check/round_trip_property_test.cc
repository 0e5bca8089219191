// For any InFile, `hexscrib InFile` and then `hexscrib-check SCRIPT InFile`
// either report that InFile comes back byte for byte, and it does, or name a
// first difference that the reading rules or DEBUG's limit explain, and the
// bytes bear it out: the re-created file (from -o) equals InFile up to that
// offset, and InFile holds there what the reason says.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>

#include "support/check_runs.h"

namespace {

using testing_support::AnyLineHolds;
using testing_support::CheckedFile;
using testing_support::ConvertAndCheck;

// Inputs of five kinds, by seed: clean CR LF text; text with a few NULs,
// lone CRs, line feeds and end marks; bytes of any value; clean text of
// 65,000 to 65,500 bytes, about the most DEBUG can hold; lines ended by LF
// alone, without an end to the last one.
std::string RandomInFile(unsigned seed) {
  std::mt19937 random(seed);
  const unsigned kind = seed % 5;
  const bool clean = kind == 0 || kind == 3;
  const size_t size = kind == 3 ? 65000 + random() % 500 : random() % (kind == 2 ? 600 : 5000);
  const std::string line_end = kind == 4 ? "\n" : "\r\n";
  // Clean text keeps room for the CR LF of its last line.
  const size_t body = clean && size >= 2 ? size - 2 : size;
  std::string bytes;
  while (bytes.size() < body) {
    if (kind == 2) {
      bytes.push_back(static_cast<char>(random() % 256));
    } else if (kind == 1 && random() % 1000 < 4) {
      static constexpr char kSpecial[] = {'\0', '\r', '\n', '\x1A', '\r', '\n', '\x7F', '\xFF'};
      bytes.push_back(kSpecial[random() % sizeof kSpecial]);
    } else if (random() % 40 == 0 && bytes.size() + line_end.size() <= body) {
      bytes += line_end;
    } else {
      bytes.push_back(static_cast<char>(' ' + random() % 95));
    }
  }
  if (clean && size >= 2) bytes += "\r\n";
  return bytes;
}

// The first number after `marker` in `line`, thousands separators skipped.
std::optional<uint64_t> NumberAfter(const std::string& line, const std::string& marker) {
  const size_t at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  uint64_t number = 0;
  bool any = false;
  for (size_t i = at + marker.size(); i < line.size(); ++i) {
    if (line[i] == ',') continue;
    if (std::isdigit(static_cast<unsigned char>(line[i])) == 0) break;
    number = number * 10 + static_cast<uint64_t>(line[i] - '0');
    any = true;
  }
  return any ? std::optional<uint64_t>(number) : std::nullopt;
}

// Whether InFile and the re-created file bear out the reason named for the
// first difference, at `offset`.
testing::AssertionResult BearsOut(const std::string& reason, uint64_t offset, const std::string& in_file,
                                  const std::string& recreated) {
  if (recreated.substr(0, offset) != in_file.substr(0, offset)) {
    return testing::AssertionFailure() << "the files differ before offset " << offset;
  }
  const auto at = [&](uint64_t i) { return i < in_file.size() ? static_cast<int>(in_file[i] & 0xFF) : -1; };
  if (reason.starts_with("byte 0 at offset") || reason.find(" NUL bytes from offset ") != std::string::npos) {
    if (at(offset) == 0 && recreated.size() >= offset) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no NUL at " << offset;
  }
  if (reason.starts_with("the CR at offset")) {
    if (at(offset) == '\r' && at(offset + 1) != '\n' && recreated.substr(offset, 2) == "\r\n") {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no lone CR at " << offset;
  }
  if (reason.starts_with("the last line gains CR LF")) {
    if ((at(offset) == -1 || at(offset) == 0x1A) && recreated.substr(offset) == "\r\n") {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the last line does not end at " << offset;
  }
  if (reason.starts_with("the end-of-file mark")) {
    if (at(offset) == 0x1A && in_file.substr(0, offset).find('\x1A') == std::string::npos &&
        (recreated.size() == offset || recreated.substr(offset) == "\r\n")) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no first end mark at " << offset;
  }
  if (reason.starts_with("the data from offset")) {
    if (recreated.size() == 65280) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "re-created " << recreated.size() << " bytes";
  }
  return testing::AssertionFailure() << "a reason the reading rules do not give: " << reason;
}

class RoundTrip : public testing::TestWithParam<unsigned> {};

TEST_P(RoundTrip, ComesBackOrNamesAnExplainedDifference) {
  const std::string in_file = RandomInFile(GetParam());
  const CheckedFile checked = ConvertAndCheck("in.txt", in_file);
  ASSERT_EQ(checked.hexscrib_status, 0);
  const std::string& output = checked.check.standard_output;
  ASSERT_TRUE(checked.recreated_written) << output << checked.check.standard_error;
  if (checked.check.exit_status == 0) {
    EXPECT_TRUE(AnyLineHolds(checked.report, "in.txt: comes back byte for byte")) << output;
    EXPECT_TRUE(checked.recreated == in_file);
    return;
  }
  ASSERT_EQ(checked.check.exit_status, 1) << output;
  EXPECT_FALSE(checked.recreated == in_file);
  // Every difference comes from how HEXSCRIB reads text, but what lies past
  // the 65,280 bytes DEBUG holds, which is DEBUG's limit.
  EXPECT_TRUE(AnyLineHolds(checked.report, ", all from how HEXSCRIB reads text: ") ||
              AnyLineHolds(checked.report, " comes from DEBUG's limit, not from how HEXSCRIB reads text: "))
      << output;
  EXPECT_FALSE(AnyLineHolds(checked.report, " does not come from how HEXSCRIB reads text")) << output;
  const std::string marker = "in.txt: does not come back byte for byte: ";
  std::string reason;
  for (const std::string& line : checked.report) {
    if (line.starts_with(marker)) reason = line.substr(marker.size());
  }
  ASSERT_FALSE(reason.empty()) << output;
  const std::optional<uint64_t> offset = NumberAfter(reason, "offset ");
  ASSERT_TRUE(offset) << reason;
  EXPECT_TRUE(BearsOut(reason, *offset, in_file, checked.recreated)) << reason;
}

INSTANTIATE_TEST_SUITE_P(SeededInFiles, RoundTrip, testing::Range(1u, 41u));

}  // namespace
