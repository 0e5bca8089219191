// Console lines on the screen route: where the first line starts, how a line
// is wrapped at the screen's width, and that the standard-output route has
// neither a starting column nor a width.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "channels/output.h"
#include "dos/testing/fake_dos.h"
#include "front/run_driver.h"
#include "support/script_text.h"
#include "support/test_program.h"

namespace {

// The fake screen shows every row ended by "\n".
class ScreenRoute : public testing::Test {
 protected:
  // Console and screen are set before StartUp, so the run already starts with this width and
  // cursor column.
  void StartOnScreen(int width, int cursor_column) {
    fake_.SetConsole(true, true);
    fake_.SetScreen(true, width, cursor_column);
    run_.StartUp();
  }
  void WriteLine(std::string_view text) { hexscrib::WriteLine(run_.runtime(), text); }

  testing_support::FakeRun run_;
  // Refers into run_, so it must stay declared after it: members are initialized in declaration
  // order.
  dos::FakeDos& fake_ = run_.fake();
};

// A text cut into rows of `width`, each ended by "\n": what a line longer
// than the screen must look like when it starts at a row start.
std::string InRows(const std::string& text, size_t width) {
  // append clamps at the end of the text, so the last row may be short: 261 characters at width 80
  // give rows of 80, 80, 80 and 21. A text that ends exactly at a row's end gets no extra empty
  // row, and an empty text still gives one "\n". The width must not be 0, or the loop would not
  // advance.
  std::string rows;
  for (size_t start = 0; start < text.size(); start += width) rows.append(text, start, width).append("\n");
  return rows.empty() ? "\n" : rows;
}

// screen holds what first_line alone must produce, without the characters already in front of the
// cursor; the test appends the row for "next" itself.
struct FitCase {
  std::string label;
  int width;
  int cursor_column;
  std::string first_line;
  std::string screen;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

// ScreenRoute already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FirstLineFit : public ScreenRoute, public testing::WithParamInterface<FitCase> {};

TEST_P(FirstLineFit, StartsAtTheCursorWhenItFitsAndOnTheNextRowOtherwise) {
  const FitCase& c = GetParam();
  StartOnScreen(c.width, c.cursor_column);
  WriteLine(c.first_line);
  // Only the first line is tested against the starting column.
  WriteLine("next");
  // The cases at column 9 of 10 show that the column is used up: 9 + 4 is more than 10, so
  // checking "next" against it again would put an extra "\n" in front.
  EXPECT_EQ(fake_.screen(), c.screen + "next\n");
  EXPECT_EQ(fake_.standard_output(), "");
}

const std::string k261 = std::string(261, 'x');

// A first line moves down when the column is not 0 and column plus length exceeds the width: 4 + 6
// = 10 stays, 4 + 7 = 11 moves. The move comes before the wrapping, so 15 characters from column 4
// give an empty row, then 10 and 5. The labels become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLineFit,
    testing::Values(
        FitCase{"FillsTheRestOfTheRow", 10, 4, "abcdef", "abcdef\n"},
        FitCase{"OneTooLong", 10, 4, "abcdefg", "\nabcdefg\n"},
        FitCase{"EmptyLineAtTheLastColumn", 10, 9, "", "\n"},
        FitCase{"OneCharacterAtTheLastColumn", 10, 9, "a", "a\n"},
        FitCase{"TooLongForTheRestAndForARow", 10, 4, "abcdefghijklmno", "\nabcdefghij\nklmno\n"},
        FitCase{"AtARowStartNothingMoves", 10, 0, "abcdefghijklmno", "abcdefghij\nklmno\n"},
        FitCase{"WidestScreen", 255, 1, std::string(254, 'y'), std::string(254, 'y') + "\n"},
        // 261 in eight bits is 5, which would fit behind column 10.
        FitCase{"AtLeast256AlwaysMoves", 80, 10, k261, std::string("\n").append(InRows(k261, 80))}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.label; });

TEST_F(ScreenRoute, ALineExactlyAsWideAsTheScreenLeavesNoEmptyRow) {
  StartOnScreen(10, 0);
  WriteLine("abcdefghij");
  WriteLine("klmnopqrst");
  // This call accounts for the single empty row expected; the two full rows before it add none.
  WriteLine("");
  WriteLine("u");
  EXPECT_EQ(fake_.screen(), "abcdefghij\nklmnopqrst\n\nu\n");
}

TEST_F(ScreenRoute, ALongerLineContinuesOnTheNextRow) {
  StartOnScreen(10, 0);
  // 25 characters give rows of 10, 10 and 5; the 20 of the next line give two full rows and no
  // empty third one.
  WriteLine("abcdefghijklmnopqrstuvwxy");
  WriteLine("abcdefghijklmnopqrst");
  EXPECT_EQ(fake_.screen(), "abcdefghij\nklmnopqrst\nuvwxy\nabcdefghij\nklmnopqrst\n");
}

TEST(StandardOutputRoute, HasNoStartingColumnAndNoWidth) {
  testing_support::FakeRun run;
  dos::FakeDos& fake = run.fake();
  fake.SetConsole(false, false);
  // On the screen route these values would move the first line down, as 4 + 7 is more than 10, and
  // cut the second into rows.
  fake.SetScreen(true, 10, 4);
  run.StartUp();
  hexscrib::WriteLine(run.runtime(), "abcdefg");
  hexscrib::WriteLine(run.runtime(), "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(fake.standard_output(), "abcdefg\r\nabcdefghijklmnopqrstuvwxy\r\n");
  EXPECT_EQ(fake.screen(), "");
}

TEST(StandardOutputRoute, IsTakenWhenOnlyTheStandardInputIsTheConsole) {
  testing_support::FakeRun run;
  dos::FakeDos& fake = run.fake();
  // The first argument is the standard input, the second the standard output; the latter being
  // redirected is enough to leave the 16 characters unwrapped.
  fake.SetConsole(true, false);
  fake.SetScreen(true, 10, 4);
  run.StartUp();
  hexscrib::WriteLine(run.runtime(), "abcdefghijklmnop");
  EXPECT_EQ(fake.standard_output(), "abcdefghijklmnop\r\n");
  EXPECT_EQ(fake.screen(), "");
}

// first_row is what the screen shows before the E row: nothing, or the "\n" of a move to the next
// row.
struct RunCase {
  std::string label;
  int cursor_column;
  std::string first_row;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class ScreenRouteRun : public testing::TestWithParam<RunCase> {};

// The E row is "E 100 " plus three characters for each of the 6 input bytes, 24 in all. From
// column 56 it ends exactly at 80; from 57 it would need 81 and moves down.
TEST_P(ScreenRouteRun, ShowsEveryConsoleLineOnTheScreenAndNothingOnTheStandardOutput) {
  const RunCase& c = GetParam();
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", "Hi\r\n\r\n");
  fake.SetConsole(true, true);
  fake.SetScreen(true, 80, c.cursor_column);
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "hi.dbg"}), 0);
  EXPECT_EQ(fake.screen(), c.first_row + "E 100 48 69 0D 0A 0D 0A \nNHI.TXT\nRCX\n6\nW\nQ\n\n" +
                               std::string(testing_support::kCompletionBanner) + "\n\nHI.TXT converted to HI.DBG\n");
  EXPECT_EQ(fake.standard_output(), "");
  // The script is the same for every starting column: the move shows on the screen only, and rows
  // in the file end in "\r\n".
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\HI.DBG"), "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n");
  // A completed run never asks for a key.
  EXPECT_EQ(fake.keys_waited(), 0);
}

// The first console line, the E row, has 24 characters.
INSTANTIATE_TEST_SUITE_P(StartingColumns, ScreenRouteRun,
                         testing::Values(RunCase{"RowStart", 0, ""}, RunCase{"RoomLeft", 56, ""},
                                         RunCase{"NoRoomLeft", 57, "\n"}),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.label; });

TEST(ScreenRouteUsage, TheTitleLineWrapsOnANarrowScreen) {
  dos::FakeDos fake;
  fake.SetConsole(true, true);
  fake.SetScreen(true, 40, 0);
  EXPECT_EQ(hexscrib::RunProgram(fake, {}), 2);
  // Wrapping counts characters and ignores words, so "converts" is split after 40 and the space
  // before "Free" opens a row. The Usage line has exactly 40 characters and fills one row; the
  // last "\n" is an empty line of its own.
  EXPECT_EQ(fake.screen(),
            "\n"
            "  \xDC \xDC  HEXSCRIB.EXE v1.09[DOS/VDM] conve\n"
            "rts any ASCII file to a DEBUG script.\n"
            "  \xDC\xDC\xDF\xDF (c) 2026 the HEXSCRIB developers.\n"
            " Free to copy.\n"
            "   \xDF \xDF InFile is re-created if OutFile i\n"
            "s passed through DEBUG.EXE.\n"
            "  Usage: HEXSCRIB InFile.ASC OutFile.DBG\n"
            "\n");
}

}  // namespace
