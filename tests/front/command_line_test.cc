/*
 * Checks how command-line arguments become one tail and then two upper-cased file names, first by
 * direct calls and then through the real binary. The table tests pass a raw tail to
 * ReadCommandText and hand its result to SplitCommandText, so the split is tested on text as the
 * reader leaves it. RebuildCommandTail is tested apart: it joins an argument list into a tail or
 * refuses it by length. The remaining tests run the binary in a fresh temporary directory, where
 * both its output and the files left behind can be checked.
 */
#include "front/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_program.h"

namespace {

using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::UsageScreenBytes;

struct TailCase {
  // Also becomes the generated test's name, so it must be unique within its table and made of
  // characters googletest accepts in a name.
  const char* label;
  std::string raw_tail;
  std::string command_text;  // what ReadCommandText makes of the raw tail
  bool splits;               // false: the usage screen is to be shown
  // Both names are compared only when splits is true; rows that do not split leave them empty.
  std::string in_file;
  std::string out_file;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TailCase.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.label; }

class CommandTailTable : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTable, ReadsAndSplitsTheTail) {
  const TailCase& c = GetParam();
  testing_support::FakeRun run;
  const hexscrib::Text command_text = hexscrib::ReadCommandText(run.texts(), c.raw_tail);
  EXPECT_EQ(command_text.view(), c.command_text);
  const std::optional<hexscrib::SplitNames> names =
      hexscrib::SplitCommandText(run.texts(), command_text.view());
  // Stops here on a mismatch, so an unexpected split is not also compared with the row's empty
  // names.
  ASSERT_EQ(names.has_value(), c.splits);
  if (!names) return;
  EXPECT_EQ(names->in_file.view(), c.in_file);
  EXPECT_EQ(names->out_file.view(), c.out_file);
}

// In InnerBlanksOfOutFileStay the space, tab and space between B and C come out as three spaces:
// the split turns the inner tab into a space but keeps the count. Rows holding a NUL pass an
// explicit length, since building the string from a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTable,
    testing::Values(
        TailCase{"LowerCaseIsUpperCased", "in.txt out.dbg", "IN.TXT OUT.DBG", true, "IN.TXT", "OUT.DBG"},
        // Only the letters a to z change; their neighbours 40h, 5Bh, 60h, 7Bh do not.
        TailCase{"OnlyAToZChange", "@az[ `AZ{", "@AZ[ `AZ{", true, "@AZ[", "`AZ{"},
        TailCase{"LeadingSpacesSkipped", "    a b", "A B", true, "A", "B"},
        TailCase{"TabSeparates", "a\tb", "A\tB", true, "A", "B"},
        TailCase{"SeveralBlanksAreOneSeparator", "a  \t \t  b", "A  \t \t  B", true, "A", "B"},
        // ReadCommandText keeps them; the split drops them.
        TailCase{"TrailingBlanksAndTabsDropped", "a b \t \t ", "A B \t \t ", true, "A", "B"},
        TailCase{"OneNameOnly", "a.txt", "A.TXT", false, "", ""},
        TailCase{"OneNameThenBlanks", "a.txt  \t  ", "A.TXT  \t  ", false, "", ""},
        TailCase{"ThreeWordsMakeOutFileOfTwo", "a b c", "A B C", true, "A", "B C"},
        TailCase{"InnerBlanksOfOutFileStay", "a  b \t c  ", "A  B \t C  ", true, "A", "B   C"},
        // Only spaces are skipped at the start, so a tab leaves a blank InFile part.
        TailCase{"TabFirst", "\ta b", "\tA B", false, "", ""},
        TailCase{"SpacesThenTabFirst", "   \ta b", "\tA B", false, "", ""},
        TailCase{"Empty", "", "", false, "", ""},
        TailCase{"SpacesOnly", "     ", "", false, "", ""},
        TailCase{"CarriageReturnCutsTheTail", "a b\rc d", "A B", true, "A", "B"},
        TailCase{"CarriageReturnLeavesOneName", "a\r b", "A", false, "", ""},
        TailCase{"NulCutsTheTail", std::string("a b\0c", 5), "A B", true, "A", "B"},
        TailCase{"NulLeavesOneName", std::string("a\0 b", 4), "A", false, "", ""},
        TailCase{"HighBytesUnchanged", "\x80\xE1.txt \xFF\x9Aout.dbg", "\x80\xE1.TXT \xFF\x9AOUT.DBG", true,
                 "\x80\xE1.TXT", "\xFF\x9AOUT.DBG"}),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.label); });

TEST(CommandTailRebuild, JoinsArgumentsWithSingleSpaces) {
  EXPECT_EQ(hexscrib::RebuildCommandTail({"in.txt", "out.dbg"}), "in.txt out.dbg");
  // Argument boundaries are lost in the join: "a b" and "c" give the same tail as three separate
  // words.
  EXPECT_EQ(hexscrib::RebuildCommandTail({"a b", "c"}), "a b c");
  // An empty argument still gets its separators, hence the two spaces.
  EXPECT_EQ(hexscrib::RebuildCommandTail({"a", "", "b"}), "a  b");
  EXPECT_EQ(hexscrib::RebuildCommandTail({"only"}), "only");
  EXPECT_EQ(hexscrib::RebuildCommandTail({}), "");
}

TEST(CommandTailRebuild, AcceptsOneHundredTwentySixCharactersAndRefusesMore) {
  const std::string in_file(62, 'i');
  const std::string out_126(63, 'o');  // 62 + 1 + 63 = 126
  // One character more: 62 + 1 + 64 = 127, which is refused.
  const std::string out_127(64, 'o');
  EXPECT_EQ(hexscrib::RebuildCommandTail({in_file, out_126}), in_file + " " + out_126);
  EXPECT_EQ(hexscrib::RebuildCommandTail({in_file, out_127}), std::nullopt);
  EXPECT_EQ(hexscrib::RebuildCommandTail({std::string(126, 'x')}), std::string(126, 'x'));
  EXPECT_EQ(hexscrib::RebuildCommandTail({std::string(127, 'x')}), std::nullopt);
  // The joining space counts too.
  EXPECT_EQ(hexscrib::RebuildCommandTail({std::string(126, 'x'), ""}), std::nullopt);
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting makes the list comparable with a fixed
  // one.
  std::sort(names.begin(), names.end());
  return names;
}

struct UnsplittableCase {
  const char* label;
  std::vector<std::string> arguments;
};

void PrintTo(const UnsplittableCase& c, std::ostream* os) { *os << c.label; }

class CommandTailUsageOnly : public testing::TestWithParam<UnsplittableCase> {};

// The real binary shows the usage screen and nothing else, and touches no file.
TEST_P(CommandTailUsageOnly, PrintsTheUsageScreenAloneAndExitsTwo) {
  TempDir dir;
  // The input file exists, so a missing file cannot be what ends the run.
  dir.WriteFile("in.txt", "Hi\r\n");
  const auto result = RunHexscribIn(dir.path(), GetParam().arguments);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_output, UsageScreenBytes());
  EXPECT_EQ(result.standard_error, "");
  // An output file created before the refusal would show up here as a second entry.
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"in.txt"});
}

// Each list is joined before it is split: BlanksOnly becomes 3 + 1 + 1 = 5 spaces, and the
// carriage return row becomes "in.txt\r out.dbg", which is cut to one name.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailUsageOnly,
    testing::Values(UnsplittableCase{"NoArguments", {}}, UnsplittableCase{"OneName", {"in.txt"}},
                    UnsplittableCase{"OneNameThenBlanks", {"in.txt", "  \t "}},
                    UnsplittableCase{"TabFirst", {"\tin.txt", "out.dbg"}},
                    UnsplittableCase{"BlanksOnly", {"   ", " "}},
                    UnsplittableCase{"CarriageReturnCutsToOneName", {"in.txt\r", "out.dbg"}},
                    // 6 + 1 + 120 = 127 characters: refused, never cut to a shorter name.
                    UnsplittableCase{"TailOf127Characters", {"in.txt", std::string(120, 'o')}}),
    [](const testing::TestParamInfo<UnsplittableCase>& info) { return std::string(info.param.label); });

// 126 characters is still a whole tail: the run converts. The "./" parts make
// the name long without making the file's full name long.
TEST(CommandTailLength, TailOf126CharactersIsTaken) {
  TempDir dir;
  dir.WriteFile("in.txt", "Hi\r\n");
  std::string out_file;
  for (int i = 0; i < 56; ++i) out_file += "./";
  out_file += "out.dbg";
  // 7 for "in.txt " plus 56 * 2 for the "./" parts plus 7 for "out.dbg" makes 126; changing either
  // name means adjusting the loop count.
  ASSERT_EQ(std::string("in.txt ").size() + out_file.size(), 126u);
  const auto result = RunHexscribIn(dir.path(), {"in.txt", out_file});
  EXPECT_EQ(result.exit_status, 0);
  // The file is looked up under its upper-cased name. The input's four bytes appear in hex on the
  // E line, and their count is the 4 after RCX.
  EXPECT_EQ(dir.ReadFile("OUT.DBG"), "E 100 48 69 0D 0A \r\nNIN.TXT\r\nRCX\r\n4\r\nW\r\nQ\r\n\r\n");
}

}  // namespace
