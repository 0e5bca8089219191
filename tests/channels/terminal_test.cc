// The console on a real terminal (tmux): the half-block logo, wrapping at the
// terminal's width, the colours and what is left behind, the free last row
// and the scrollback, the closing prompt, and the terminal's modes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/tmux_session.h"

namespace {

using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::TmuxSession;

// U+2584 and U+2580 in UTF-8: the glyphs of DCh and DFh.
const std::string kLowerHalf = "\xE2\x96\x84";
const std::string kUpperHalf = "\xE2\x96\x80";

// OpenShell hands the same text to bash as PS1 and to the session as the prompt to look for, so
// the two cannot drift apart.
constexpr const char* kPrompt = "READY>";
// The closing prompt's own text, without the line ends around it: as it
// stands on a row of the screen.
const std::string kClosingPromptText(
    testing_support::kClosingPrompt.substr(2, testing_support::kClosingPrompt.size() - 4));

// The index of the first row equal to `row`, from `from` on.
std::optional<size_t> FindRow(const std::vector<std::string>& rows, const std::string& row, size_t from = 0) {
  // A `from` at or past the end skips the loop and gives nullopt.
  for (size_t i = from; i < rows.size(); ++i) {
    if (rows[i] == row) return i;
  }
  return std::nullopt;
}

// Whether `expected` stands in `rows` as consecutive rows.
testing::AssertionResult HasRowsInOrder(const std::string& capture, const std::vector<std::string>& expected) {
  const std::vector<std::string> rows = SplitLines(capture);
  // Adding on the left keeps the bound right when `expected` has more rows than the capture; the
  // subtraction rows.size() - expected.size() would wrap round, both being unsigned. Rows are
  // compared whole, so an extra row in between or text left over on a row breaks the match.
  for (size_t first = 0; first + expected.size() <= rows.size(); ++first) {
    bool all = true;
    for (size_t i = 0; i < expected.size() && all; ++i) all = rows[first + i] == expected[i];
    if (all) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "rows not found in:\n" << capture;
}

// Rows on the screen are compared without their trailing blanks: the script line "E 100 ... 0D 0A
// " ends in a blank in a file but not in the expected rows. Only spaces go, so a CR at the end
// would shield the blanks before it.
std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The colours of the cells of a capture made with escape sequences.
struct Attributes {
  // Colours are kept as the SGR parameters that set them, such as "37", or "38;5;12" for a palette
  // colour; "default" means that none is set.
  std::string foreground = "default";
  std::string background = "default";
  bool other = false;  // bold, reverse and the like
  bool operator==(const Attributes&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison names the colours instead
// of dumping bytes.
std::ostream& operator<<(std::ostream& os, const Attributes& a) {
  return os << "fg " << a.foreground << ", bg " << a.background << (a.other ? ", more" : "");
}

const Attributes kDefault{};
const Attributes kLightGreyOnBlack{"37", "40", false};

// Carries one SGR sequence over into `state`, parameter by parameter from the left, so later ones
// win: "0;37;40" first resets and then sets both colours. The parts must be numbers or empty,
// since std::stoi throws on anything else.
void ApplySgr(const std::string& parameters, Attributes& state) {
  std::vector<int> values;
  size_t start = 0;
  // With <= an empty part at the very end still counts. An empty `parameters` therefore yields the
  // single value 0, which makes ESC [ m a reset as the terminal standard has it.
  while (start <= parameters.size()) {
    const size_t end = parameters.find_first_of(";:", start);
    const std::string part = parameters.substr(start, end == std::string::npos ? std::string::npos : end - start);
    values.push_back(part.empty() ? 0 : std::stoi(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      state = Attributes{};
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      state.foreground = std::to_string(v);
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
      state.background = std::to_string(v);
    } else if (v == 38 || v == 48) {
      std::string colour = std::to_string(v);
      // An extended colour takes more values: 2 and three components (38;2;R;G;B), or 5 and a
      // palette index (38;5;N). That is 4 or 2 values after the 38 or 48.
      const size_t extra = i + 1 < values.size() && values[i + 1] == 2 ? 4 : 2;
      for (size_t k = 1; k <= extra && i + k < values.size(); ++k) colour += ";" + std::to_string(values[i + k]);
      // The values belonging to the colour are stepped over, or they would be read as codes of
      // their own. In "38;5;12;40" the foreground becomes "38;5;12" and the loop goes on at 40,
      // the background.
      i += extra;
      (v == 38 ? state.foreground : state.background) = colour;
    } else if (v == 39) {
      state.foreground = "default";
    } else if (v == 49) {
      state.background = "default";
    } else {
      // Once set, this stays until a 0 resets the whole state, as no other branch clears it.
      state.other = true;
    }
  }
}

// The text of a capture with escapes, and the attributes of each of its bytes.
struct AttributedText {
  // Both members have the same length and share their index: attributes[i] belongs to the byte
  // text[i]. A half-block glyph thus has three entries.
  std::string text;
  std::vector<Attributes> attributes;
};

// Splits the capture into plain text and attributes. The state runs on across line ends, so a
// colour set on one row holds on the next until a sequence changes it.
AttributedText ParseCapture(const std::string& capture) {
  AttributedText parsed;
  Attributes state;
  for (size_t i = 0; i < capture.size(); ++i) {
    if (capture[i] == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      // A control sequence ends at its first byte from 0x40 to 0x7E. Sequences with a final byte
      // other than 'm' are dropped without effect, and so is one cut off by the end of the
      // capture.
      size_t end = i + 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') ApplySgr(capture.substr(i + 2, end - i - 2), state);
      // Points at the final byte; the ++i of the loop then moves past it.
      i = end;
      continue;
    }
    parsed.text.push_back(capture[i]);
    parsed.attributes.push_back(state);
  }
  return parsed;
}

// The attributes of every byte of the last `text` in the capture; nullopt
// when it is not there or its bytes differ.
std::optional<Attributes> AttributesOfLast(const AttributedText& parsed, const std::string& text) {
  // The last occurrence counts because the same words may stand higher up, as in the echoed
  // command "echo plain text" or in earlier prompts. `text` must not be empty: rfind would return
  // the length, where `attributes` has no entry.
  const size_t at = parsed.text.rfind(text);
  if (at == std::string::npos) return std::nullopt;
  for (size_t i = at; i < at + text.size(); ++i) {
    if (!(parsed.attributes[i] == parsed.attributes[at])) return std::nullopt;
  }
  return parsed.attributes[at];
}

// Gives each test a directory of its own, in which the shell runs. Tests can therefore use bare
// file names in commands and reach the same files through dir_. The session is a local of the test
// body, so it is gone before the directory is.
class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  }

  // A shell at a prompt of its own, with $H naming the binary under test.
  std::unique_ptr<TmuxSession> OpenShell(int width, int height) {
    // Without startup files nothing can replace PS1, and the history goes nowhere. The path of the
    // binary stands between single quotes here and the tests expand $H unquoted, so it must hold
    // neither quotes nor blanks.
    const std::string command = "env PS1='" + std::string(kPrompt) + " ' H='" +
                                testing_support::HexscribBinary() +
                                "' HISTFILE=/dev/null bash --norc --noprofile";
    auto session = std::make_unique<TmuxSession>(width, height, dir_.path(), command, kPrompt);
    // ASSERT_TRUE needs a function returning void, so a failure is recorded here and the session
    // is returned all the same.
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->WaitForText(kPrompt));
    return session;
  }

  TempDir dir_;
};

TEST_F(Terminal, TheUsageScreenShowsTheLogoInHalfBlocks) {
  auto session = OpenShell(80, 20);
  session->TypeLine("$H; echo rc=$?");
  // The echoed command reads "rc=$?", so this text can come only from the finished run, not from
  // the typed line.
  ASSERT_TRUE(session->WaitForText("rc=2"));
  EXPECT_TRUE(HasRowsInOrder(
      session->Screen(),
      {"",
       "  " + kLowerHalf + " " + kLowerHalf + "  HEXSCRIB.EXE v1.09[DOS/VDM] converts any ASCII file to a DEBUG script.",
       "  " + kLowerHalf + kLowerHalf + kUpperHalf + kUpperHalf + " (c) 2026 the HEXSCRIB developers. Free to copy.",
       "   " + kUpperHalf + " " + kUpperHalf + " InFile is re-created if OutFile is passed through DEBUG.EXE.",
       "  Usage: HEXSCRIB InFile.ASC OutFile.DBG", "", "rc=2"}));
}

TEST_F(Terminal, ALineWiderThanTheTerminalContinuesOnTheNextRow) {
  auto session = OpenShell(40, 20);
  session->TypeLine("$H; echo rc=$?");
  ASSERT_TRUE(session->WaitForText("rc=2"));
  // Width is counted in cells, not bytes: the first row fills 40 cells but has 44 bytes, since
  // each of its two glyphs takes three. The usage line is exactly 40 wide and must not add a row
  // beyond the one empty row after it.
  EXPECT_TRUE(HasRowsInOrder(session->Screen(),
                             {"  " + kLowerHalf + " " + kLowerHalf + "  HEXSCRIB.EXE v1.09[DOS/VDM] conve",
                              "rts any ASCII file to a DEBUG script.",
                              "  " + kLowerHalf + kLowerHalf + kUpperHalf + kUpperHalf +
                                  " (c) 2026 the HEXSCRIB developers.",
                              " Free to copy.",
                              "   " + kUpperHalf + " " + kUpperHalf + " InFile is re-created if OutFile i",
                              "s passed through DEBUG.EXE.", "  Usage: HEXSCRIB InFile.ASC OutFile.DBG", "",
                              "rc=2"}));
}

TEST_F(Terminal, ALineExactlyAsWideAsTheTerminalLeavesNoEmptyRow) {
  dir_.WriteFile("abcdefgh.txt", "Hi\r\n");
  // The summary line has 38 characters.
  auto session = OpenShell(38, 20);
  session->TypeLine("$H abcdefgh.txt abcdefgh.dbg; echo rc=$?");
  ASSERT_TRUE(session->WaitForText("rc=0"));
  EXPECT_TRUE(HasRowsInOrder(session->Screen(), {"", "ABCDEFGH.TXT converted to ABCDEFGH.DBG", "rc=0"}));
}

TEST_F(Terminal, TextIsLightGreyOnBlackAndTheTerminalIsPlainAfterwards) {
  dir_.WriteFile("hi.txt", "Hi\r\n\r\n");
  auto session = OpenShell(80, 20);
  session->TypeLine("$H hi.txt hi.dbg; echo rc=$?");
  ASSERT_TRUE(session->WaitForText("rc=0"));
  session->TypeLine("echo plain text");
  // The line ends on both sides tell the output from the echoed command, where "echo " stands
  // before the words.
  ASSERT_TRUE(session->WaitForText("\nplain text\n"));
  const AttributedText parsed = ParseCapture(session->ScreenWithAttributes());
  for (const std::string text : {"E 100 48 69 0D 0A 0D 0A", "NHI.TXT", "HEXSCRIB.EXE v1.04[DOS] (c) 2026",
                                 "HI.TXT converted to HI.DBG"}) {
    EXPECT_EQ(AttributesOfLast(parsed, text), kLightGreyOnBlack) << text;
  }
  // The shell's own output and its prompt after the run have no colour.
  EXPECT_EQ(AttributesOfLast(parsed, "rc=0"), kDefault);
  EXPECT_EQ(AttributesOfLast(parsed, "plain text"), kDefault);
  EXPECT_EQ(AttributesOfLast(parsed, kPrompt), kDefault);
}

TEST_F(Terminal, TheLastRowStaysFreeAndEveryLineReachesTheScrollback) {
  std::string text;
  // Two-digit numbers keep the lines equally long: thirty times 36 bytes, 1,080 in all.
  for (int i = 10; i < 40; ++i) text += "Line " + std::to_string(i) + " of a text of thirty lines.\r\n";
  dir_.WriteFile("many.txt", text);
  // The console lines as the standard-output route writes them.
  TempDir reference;
  // A directory of its own keeps this run's many.dbg away from the run in the terminal.
  reference.WriteFile("many.txt", text);
  const testing_support::BinaryResult expected = testing_support::RunHexscribIn(reference.path(), {"many.txt", "many.dbg"});
  ASSERT_EQ(expected.exit_status, 0);
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(expected.standard_output)) {
    // The CR has to go first, since the blanks stand before it.
    lines.push_back(TrimTrailingBlanks(line.substr(0, line.size() - 1)));  // without the CR
  }
  // Far more lines than the ten rows of the screen, so that most of them must have scrolled off
  // for the check below to mean anything.
  ASSERT_GT(lines.size(), 50u);

  constexpr int kHeight = 10;
  auto session = OpenShell(100, kHeight);
  // The prompt that follows the run stands where the run left the cursor.
  session->TypeLine("$H many.txt many.dbg");
  ASSERT_TRUE(session->WaitForText("MANY.TXT converted to MANY.DBG\n" + std::string(kPrompt)));
  EXPECT_LT(session->Cursor().row, kHeight - 1);
  EXPECT_TRUE(HasRowsInOrder(session->History(), lines));
}

struct StartCase {
  std::string label;
  // Given to the shell's printf with the one argument 0, to move the cursor along the row before
  // the run. "%056d" prints 56 zeros; "abc%.0s" takes the argument but prints none of it.
  std::string printf_format;
  std::vector<std::string> rows;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class TerminalStart : public Terminal, public testing::WithParamInterface<StartCase> {};

TEST_P(TerminalStart, TheFirstLineStartsAtTheCursorWhenItFitsInTheRow) {
  const StartCase& c = GetParam();
  dir_.WriteFile("hi.txt", "Hi\r\n\r\n");
  auto session = OpenShell(80, 20);
  session->TypeLine("printf '" + c.printf_format + "' 0; $H hi.txt hi.dbg; echo rc=$?");
  ASSERT_TRUE(session->WaitForText("rc=0"));
  // The blank that ends the E row counts: 56 + 24 = 80 just fits, while 57 + 24 = 81 sends the
  // whole line to the next row, though its 23 visible characters would still have fitted.
  EXPECT_TRUE(HasRowsInOrder(session->Screen(), c.rows));
}

// The E row has 24 characters.
INSTANTIATE_TEST_SUITE_P(
    Columns, TerminalStart,
    testing::Values(StartCase{"ThreeColumnsIn", "abc%.0s", {"abcE 100 48 69 0D 0A 0D 0A", "NHI.TXT"}},
                    StartCase{"FillsTheRowExactly", "%056d",
                              {std::string(56, '0') + "E 100 48 69 0D 0A 0D 0A", "NHI.TXT"}},
                    StartCase{"OneColumnShort", "%057d",
                              {std::string(57, '0'), "E 100 48 69 0D 0A 0D 0A", "NHI.TXT"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.label; });

TEST_F(Terminal, AFatalReportIsFollowedByThePromptAndAKeyEndsTheRun) {
  // 320 bytes give a script of 1,149 bytes; with room for 1,024 the last
  // block fails in the end routine.
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::string(30, 'z') + "\r\n";
  dir_.WriteFile("last.txt", text);
  auto session = OpenShell(100, 40);
  // bash counts this limit in units of 1,024 bytes. The parentheses confine it to a subshell, so
  // the shell that goes on to echo the status is not limited.
  session->TypeLine("(ulimit -f 1; exec $H last.txt last.dbg); echo rc=$?");
  // Waiting for either outcome lets a run that ends without the prompt fail at the checks below,
  // with the screen shown, rather than by a timeout.
  ASSERT_TRUE(session->WaitUntil(
      [&] {
        const std::string screen = session->Screen();
        return screen.find(kClosingPromptText) != std::string::npos || screen.find("rc=1") != std::string::npos;
      },
      "the closing prompt or rc=1"));
  const std::string screen = session->Screen();
  ASSERT_NE(screen.find(kClosingPromptText), std::string::npos) << screen;
  EXPECT_EQ(screen.find("rc=1"), std::string::npos) << "ended without waiting for a key";
  const std::vector<std::string> rows = SplitLines(screen);
  const std::optional<size_t> summary = FindRow(rows, "LAST.TXT converted to LAST.DBG");
  ASSERT_TRUE(summary.has_value()) << screen;
  // Guards the four row accesses that follow.
  ASSERT_LT(*summary + 4, rows.size());
  EXPECT_EQ(rows[*summary + 1], "");
  // rfind with position 0 tests for a prefix; the address after it is left open.
  EXPECT_EQ(rows[*summary + 2].rfind("Disk full in line No line number in module HEXSCRIB at address ", 0), 0u)
      << rows[*summary + 2];
  EXPECT_EQ(rows[*summary + 3], "");
  EXPECT_EQ(rows[*summary + 4], kClosingPromptText);
  EXPECT_TRUE(session->PressUntil({"Space"}, "rc=1"));
}

TEST_F(Terminal, NoPromptWhenTheStandardOutputIsRedirected) {
  auto session = OpenShell(80, 20);
  // Reading the terminal as InFile waits until the break key ends the run.
  session->TypeLine("$H con o.dbg > out.txt; echo rc=$?");
  // The file shows that the run is under way, so the break key reaches it and not the shell. Its
  // name is in capitals although the command has it in small letters.
  ASSERT_TRUE(session->WaitUntil([&] { return dir_.Exists("O.DBG"); }, "O.DBG"));
  session->SendKeys({"C-c"});
  EXPECT_TRUE(session->WaitForText("rc=130"));
  EXPECT_EQ(session->Screen().find(kClosingPromptText), std::string::npos);
  EXPECT_EQ(dir_.ReadFile("out.txt"), "*Break*");
}

TEST_F(Terminal, ReadingTheTerminalLeavesItsModesAsTheyWere) {
  auto session = OpenShell(80, 20);
  // stty -g writes all the modes as one line, which makes the two states comparable as text.
  session->TypeLine("stty -g > before.txt; $H con o.dbg; echo rc=$?; stty -g > after.txt; echo finished");
  ASSERT_TRUE(session->WaitUntil([&] { return dir_.Exists("O.DBG"); }, "O.DBG"));
  // Taken without echo and without line editing, CR LF ending the line.
  session->Type("The quick brown fox jumps");
  session->SendKeys({"Enter", "C-j"});
  // The first 16 of the 25 typed characters, "The quick brown ", fill one row; "fox jumps" is
  // still missing from OutFile after the break.
  ASSERT_TRUE(session->WaitForText("E 100 54 68 65 20 71 75 69 63 6B 20 62 72 6F 77 6E 20"));
  // The scrollback is searched too, so an echo that has left the screen would still be found.
  EXPECT_EQ(session->History().find("The quick brown fox"), std::string::npos);
  session->SendKeys({"C-c"});
  ASSERT_TRUE(session->WaitForText(kClosingPromptText));
  EXPECT_NE(session->Screen().find("*Break*\n" + kClosingPromptText), std::string::npos);
  ASSERT_TRUE(session->PressUntil({"Space"}, "\nfinished"));
  EXPECT_NE(session->Screen().find("rc=130"), std::string::npos);
  const std::string before = dir_.ReadFile("before.txt");
  // Two empty files would be equal as well, and the comparison below would prove nothing.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(dir_.ReadFile("after.txt"), before);
  // OutFile holds the row the break let through, and its line end.
  EXPECT_EQ(dir_.ReadFile("O.DBG"), "E 100 54 68 65 20 71 75 69 63 6B 20 62 72 6F 77 6E 20 \r\n");
}

TEST_F(Terminal, TheScreenDeviceShowsTheScriptWhileTheStandardOutputIsRedirected) {
  dir_.WriteFile("hi.txt", "Hi\r\n\r\n");
  auto session = OpenShell(80, 20);
  session->TypeLine("$H hi.txt scrn: > out.txt; echo rc=$?");
  ASSERT_TRUE(session->WaitForText("rc=0"));
  // The rows must be consecutive, so this also shows that the completion report, expected in
  // out.txt, does not appear between the script and the status.
  EXPECT_TRUE(HasRowsInOrder(session->Screen(),
                             {"E 100 48 69 0D 0A 0D 0A", "NHI.TXT", "RCX", "6", "W", "Q", "", "rc=0"}));
  EXPECT_EQ(dir_.ReadFile("out.txt"),
            "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n" +
                testing_support::CompletionReport("HI.TXT", "SCRN:"));
}

}  // namespace
