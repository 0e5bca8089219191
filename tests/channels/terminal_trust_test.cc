// What a run leaves on a real terminal when it is cut short or started in an
// unusual state: signals at the cursor query, at the closing prompt and while
// the terminal is read; a stop and fg; input typed ahead of the run; the break
// key on a terminal that lags behind; an interrupt ignored from the start; a
// window of a single row. Each run is on a pseudo-terminal (support/
// pty_session.h), whose settings are compared as `stty -g` shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/tmux_session.h"

namespace {

using std::chrono::milliseconds;
using testing_support::PtyEnd;
using testing_support::PtyRun;
using testing_support::PtySession;
using testing_support::SplitLines;
using testing_support::TempDir;

constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::string_view kKeepLastRowFree = "\x1b" "D" "\x1b[A";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kPromptText = "Hit any key to return to system";
// How the terminal echoes the interrupt key (ECHOCTL); the echo is the
// terminal's, not the program's, and lands wherever the output stands.
constexpr std::string_view kInterruptEcho = "^C";

// The sizes of the generated input. The conversions with a break are many,
// and the binary under test is the sanitizer build: 256 KB keep the fifty
// runs of the random breaks to some seconds.
constexpr size_t kBreakInputBytes = 256 * 1024;
constexpr size_t kShortInputBytes = 96 * 1024;

bool Has(tcflag_t flags, tcflag_t flag) { return (flags & flag) != 0; }

// The mode in which the closing prompt waits for its key.
bool WaitingForKey(const struct termios& mode) {
  return !Has(mode.c_lflag, ICANON) && !Has(mode.c_lflag, ECHO) && Has(mode.c_oflag, OPOST);
}

// The mode of the terminal read as InFile (CON).
bool InRawTransfer(const struct termios& mode) {
  return !Has(mode.c_lflag, ICANON) && !Has(mode.c_oflag, OPOST);
}

testing::AssertionResult ModeIs(const struct termios& actual, const struct termios& expected) {
  if (testing_support::SameMode(actual, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "stty -g " << testing_support::SttyText(actual) << ", expected "
                                     << testing_support::SttyText(expected) << " ("
                                     << testing_support::ModeDifference(expected, actual) << ")";
}

std::string WithoutInterruptEcho(std::string text) {
  for (size_t at = text.find(kInterruptEcho); at != std::string::npos; at = text.find(kInterruptEcho, at)) {
    text.erase(at, kInterruptEcho.size());
  }
  return text;
}

// The rows shown before "*Break*" (the row that holds it not counted), the
// terminal's echo of the interrupt key taken out; nullopt without "*Break*".
std::optional<std::vector<std::string>> RowsBeforeBreak(std::string_view output, std::string* break_row) {
  const std::string visible = WithoutInterruptEcho(testing_support::VisibleText(output));
  const size_t at = visible.find(kBreakText);
  if (at == std::string::npos) return std::nullopt;
  const size_t row_start = visible.rfind('\n', at);
  const size_t start = row_start == std::string::npos ? 0 : row_start + 1;
  const size_t row_end = visible.find('\n', at);
  if (break_row != nullptr) *break_row = visible.substr(start, row_end == std::string::npos ? row_end : row_end - start);
  return SplitLines(std::string_view(visible).substr(0, start));
}

// Printable lines of 0 to 70 characters, each ended by CR LF, at least
// `bytes` in all; the same for the same seed.
std::string GeneratedText(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(0, 70);
  std::uniform_int_distribution<int> printable(0x20, 0x7E);
  std::string text;
  text.reserve(bytes + 80);
  while (text.size() < bytes) {
    for (int n = length(random); n > 0; --n) text.push_back(static_cast<char>(printable(random)));
    text += "\r\n";
  }
  return text;
}

// The usage screen as the terminal shows it: DCh and DFh as their glyphs.
std::string UsageScreenShown() {
  std::string shown;
  for (const char ch : testing_support::UsageScreenBytes()) {
    if (ch == '\xDC') {
      shown += "\xE2\x96\x84";
    } else if (ch == '\xDF') {
      shown += "\xE2\x96\x80";
    } else {
      shown.push_back(ch);
    }
  }
  return testing_support::VisibleText(shown);
}

bool ReadUntilKeyWait(PtySession& session) {
  return session.ReadUntilText(kPromptText) && session.ReadUntilMode(WaitingForKey);
}

// Answers the closing prompt once it waits for its key.
void PressKeyAtPrompt(PtySession& session) {
  ASSERT_TRUE(ReadUntilKeyWait(session)) << testing::PrintToString(session.output());
  session.Type(" ");
}

class TerminalTrust : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }

  PtyRun RunIn(std::vector<std::string> arguments) const { return RunIn(dir_, std::move(arguments)); }
  static PtyRun RunIn(const TempDir& dir, std::vector<std::string> arguments) {
    PtyRun run;
    run.arguments = std::move(arguments);
    run.directory = dir.path();
    return run;
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// A signal that ends the process leaves the terminal as it was found.

enum class Moment { kCursorQuery, kReadingTheTerminal, kPromptAfterFatalReport, kPromptAfterBreak };

struct EndingSignalCase {
  Moment moment;
  int signal_number;
};

std::string MomentName(Moment moment) {
  switch (moment) {
    case Moment::kCursorQuery:
      return "DuringTheCursorQuery";
    case Moment::kReadingTheTerminal:
      return "WhileReadingCon";
    case Moment::kPromptAfterFatalReport:
      return "AtThePromptAfterAFatalReport";
    case Moment::kPromptAfterBreak:
      return "AtThePromptAfterABreak";
  }
  return "";
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "Sigterm";
    case SIGHUP:
      return "Sighup";
    case SIGQUIT:
      return "Sigquit";
    case SIGKILL:
      return "Sigkill";
    case SIGINT:
      return "Sigint";
  }
  return "Signal" + std::to_string(signal_number);
}

void PrintTo(const EndingSignalCase& c, std::ostream* os) {
  *os << SignalName(c.signal_number) << " " << MomentName(c.moment);
}

class TerminalTrustEndingSignal : public TerminalTrust, public testing::WithParamInterface<EndingSignalCase> {
 protected:
  // Brings the run to the moment; false when it never got there.
  static bool ReachMoment(PtySession& session, Moment moment) {
    switch (moment) {
      case Moment::kCursorQuery:
        return session.ReadUntilText(kCursorQuery);
      case Moment::kReadingTheTerminal:
        return session.ReadUntilMode(InRawTransfer);
      case Moment::kPromptAfterFatalReport:
        return ReadUntilKeyWait(session);
      case Moment::kPromptAfterBreak:
        if (!session.ReadUntilMode(InRawTransfer)) return false;
        session.Type("\x03");
        return ReadUntilKeyWait(session);
    }
    return false;
  }

  static PtyRun RunFor(const TempDir& dir, Moment moment) {
    switch (moment) {
      case Moment::kCursorQuery: {
        PtyRun run = RunIn(dir, {});
        run.cursor_report.clear();  // a terminal that does not answer
        return run;
      }
      case Moment::kReadingTheTerminal:
      case Moment::kPromptAfterBreak:
        return RunIn(dir, {"con", "o.dbg"});
      case Moment::kPromptAfterFatalReport: {
        // 320 bytes give a script of 1,149 bytes; with room for 1,024 the
        // last block fails and the fatal report follows.
        std::string text;
        for (int i = 0; i < 10; ++i) text += std::string(30, 'z') + "\r\n";
        dir.WriteFile("last.txt", text);
        PtyRun run = RunIn(dir, {"last.txt", "last.dbg"});
        run.file_size_limit = 1024;
        return run;
      }
    }
    return RunIn(dir, {});
  }
};

TEST_P(TerminalTrustEndingSignal, LeavesTheTerminalAsItWasFound) {
  const EndingSignalCase& c = GetParam();
  // The cursor query waits 150 ms for its answer; on a busy machine the
  // signal may come after that, which the output shows. Then the run is made
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TempDir dir;
    PtySession session(RunFor(dir, c.moment));
    ASSERT_TRUE(session.started());
    const struct termios before = session.mode_at_start();
    ASSERT_TRUE(ReachMoment(session, c.moment)) << testing::PrintToString(session.output());
    session.Signal(c.signal_number);
    const PtyEnd end = session.Finish();
    ASSERT_TRUE(end.ended);
    if (c.moment == Moment::kCursorQuery &&
        session.output().size() != *session.cursor_query_offset() + kCursorQuery.size()) {
      continue;  // the query was over when the signal came
    }
    EXPECT_TRUE(end.killed_by_signal);
    EXPECT_EQ(end.exit_status, 128 + c.signal_number);
    EXPECT_TRUE(ModeIs(end.mode, before));
    return;
  }
  GTEST_SKIP() << "the signal never came while the cursor query waited";
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTrustMoments, TerminalTrustEndingSignal,
    testing::ValuesIn([] {
      std::vector<EndingSignalCase> cases;
      for (const Moment moment : {Moment::kCursorQuery, Moment::kReadingTheTerminal,
                                  Moment::kPromptAfterFatalReport, Moment::kPromptAfterBreak}) {
        for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) cases.push_back({moment, signal_number});
      }
      return cases;
    }()),
    [](const testing::TestParamInfo<EndingSignalCase>& info) {
      return SignalName(info.param.signal_number) + MomentName(info.param.moment);
    });

// ---------------------------------------------------------------------------
// Job control: Ctrl+Z while the run reads CON, then fg.

TEST_F(TerminalTrust, AStopGivesTheShellItsModeAndFgGivesTheRunItsOwn) {
  PtySession session(RunIn({"con", "o.dbg"}));
  ASSERT_TRUE(session.started());
  const struct termios before = session.mode_at_start();
  ASSERT_TRUE(session.ReadUntilMode(InRawTransfer));
  const struct termios raw = session.Mode();
  session.Type("\x1a");
  const std::optional<struct termios> stopped = session.WaitForStop();
  ASSERT_TRUE(stopped.has_value()) << "the run did not stop";
  EXPECT_TRUE(ModeIs(*stopped, before)) << "while stopped";

  const size_t continued_at = session.output().size();
  session.Continue();
  EXPECT_TRUE(session.ReadUntilMode([&](const struct termios& mode) { return testing_support::SameMode(mode, raw); },
                                    milliseconds(3000)))
      << "after fg: " << testing_support::ModeDifference(raw, session.Mode());
  // Read as typed: the erase key is a byte like any other, CR stays CR, and
  // nothing is echoed. Sixteen bytes fill the first row, which is then shown.
  session.Type("0123456789ABCDE\x7f" "F\r\n");
  const std::string row = "E 100 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 7F ";
  EXPECT_TRUE(session.ReadUntilText(row, continued_at, milliseconds(5000)))
      << testing::PrintToString(session.output().substr(continued_at));
  EXPECT_EQ(session.output().find("0123456789", continued_at), std::string::npos) << "the keys were echoed";

  session.Type("\x03");
  PressKeyAtPrompt(session);
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 130);
  EXPECT_TRUE(ModeIs(end.mode, before)) << "after the run";
  EXPECT_EQ(dir_.ReadFile("O.DBG"), row + "\r\n");
}

// ---------------------------------------------------------------------------
// Reading CON across several rows shown on the screen: the first row shown
// takes the screen over, and the terminal stays in raw transfer for every
// line typed after it.

TEST_F(TerminalTrust, ReadingConKeepsRawTransferAcrossTheRowsShown) {
  PtySession session(RunIn({"con", "o.dbg"}));
  ASSERT_TRUE(session.started());
  const struct termios before = session.mode_at_start();
  ASSERT_TRUE(session.ReadUntilMode(InRawTransfer));
  // Four lines ended by CR LF: 64 bytes before the last line end, so that
  // the last row, completed by the last letter typed, is shown; the line end
  // after it stays in a row of its own, not shown.
  const std::vector<std::string> lines = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "x", "0123456789abcdefghij",
                                          "last line!!"};
  std::string data;
  for (const std::string& line : lines) {
    session.Type(line + "\r\n");
    data += line + "\r\n";
    if (data.size() > 16) {
      // Once the first row is shown, the screen is the run's: still raw.
      ASSERT_TRUE(session.ReadUntilText("E 100 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 "))
          << testing::PrintToString(session.output());
      EXPECT_TRUE(InRawTransfer(session.Mode()))
          << "after " << line << ": " << testing_support::ModeDifference(before, session.Mode());
    }
  }
  std::string rows;
  for (size_t row = 0; row < 4; ++row) {
    std::string tokens;
    for (size_t i = row * 16; i < row * 16 + 16; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(static_cast<uint8_t>(data[i])));
      tokens += hex;
    }
    rows += testing_support::ERow(0x100 + static_cast<uint32_t>(row) * 16, tokens);
  }
  ASSERT_TRUE(session.ReadUntilText("E 130 ", 0, milliseconds(5000)))
      << testing::PrintToString(session.output());
  EXPECT_EQ(session.output().find("abcdefghij"), std::string::npos) << "the keys were echoed";
  session.Type("\x03");
  PressKeyAtPrompt(session);
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 130);
  EXPECT_TRUE(ModeIs(end.mode, before));
  // Every typed line reached OutFile, each ended by CR LF.
  EXPECT_EQ(dir_.ReadFile("O.DBG"), rows);
}

// ---------------------------------------------------------------------------
// The terminal's conventions win over the screen's colours: NO_COLOR (set
// and not empty) takes the colours away, TERM=dumb every escape sequence.

// Whether the output holds an SGR sequence (ESC [ ... m).
bool HasSgr(std::string_view output) {
  for (size_t at = output.find("\x1b["); at != std::string_view::npos; at = output.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() && ((output[end] >= '0' && output[end] <= '9') || output[end] == ';')) ++end;
    if (end < output.size() && output[end] == 'm') return true;
  }
  return false;
}

struct ConventionCase {
  std::string label;
  std::vector<std::string> environment;
  bool colours;
  bool escapes;
};

void PrintTo(const ConventionCase& c, std::ostream* os) { *os << c.label; }

class TerminalTrustConventions : public TerminalTrust, public testing::WithParamInterface<ConventionCase> {};

TEST_P(TerminalTrustConventions, DecideWhatTheScreenRouteWrites) {
  const ConventionCase& c = GetParam();
  // A line longer than the window, so that it wraps.
  dir_.WriteFile("hi.txt", std::string(30, 'w') + "\r\n");
  PtyRun run = RunIn({"hi.txt", "hi.dbg"});
  run.columns = 40;
  run.environment = c.environment;
  PtySession session(run);
  ASSERT_TRUE(session.started());
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 0);
  const std::string& output = session.output();
  EXPECT_EQ(HasSgr(output), c.colours) << testing::PrintToString(output);
  EXPECT_EQ(output.find('\x1b') != std::string::npos, c.escapes) << testing::PrintToString(output);
  EXPECT_EQ(session.cursor_query_offset().has_value(), c.escapes);
  // The rows are the same in every case; a row of 40 characters wraps.
  const std::vector<std::string> rows = SplitLines(testing_support::VisibleText(output));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "E 100 77 77 77 77 77 77 77 77 77 77 77 7");
  EXPECT_EQ(rows[1], "7 77 77 77 77 ");
  EXPECT_EQ(dir_.ReadFile("HI.DBG").substr(0, 12), "E 100 77 77 ");
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTrustConventionCases, TerminalTrustConventions,
    testing::Values(ConventionCase{"Default", {}, true, true},
                    ConventionCase{"NoColor", {"NO_COLOR=1"}, false, true},
                    ConventionCase{"EmptyNoColor", {"NO_COLOR="}, true, true},
                    ConventionCase{"DumbTerminal", {"TERM=dumb"}, false, false},
                    ConventionCase{"DumbWithoutColour", {"TERM=dumb", "NO_COLOR=yes"}, false, false}),
    [](const testing::TestParamInfo<ConventionCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Input typed ahead of the run is no answer to the cursor query.

struct TypedAheadCase {
  std::string label;
  std::string typed;
  bool canonical = true;  // the user's mode: line editing, or byte by byte
  std::string left;       // what the terminal still holds after the run
};

void PrintTo(const TypedAheadCase& c, std::ostream* os) { *os << c.label; }

class TerminalTrustTypedAhead : public TerminalTrust, public testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TerminalTrustTypedAhead, IsNeitherTakenForTheCursorReportNorLost) {
  const TypedAheadCase& c = GetParam();
  PtyRun run = RunIn({});
  struct termios mode = testing_support::CookedMode();
  if (!c.canonical) mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  run.mode = mode;
  run.typed_ahead = c.typed;
  PtySession session(run);
  ASSERT_TRUE(session.started());
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 2);
  EXPECT_EQ(session.standard_error(), "");
  EXPECT_EQ(testing_support::VisibleText(session.output()), UsageScreenShown())
      << testing::PrintToString(session.output());
  EXPECT_EQ(end.input_left, c.left);
  EXPECT_TRUE(ModeIs(end.mode, mode));
}

// The column is far beyond any screen and beyond a 32-bit int.
const std::string kOutsizedReport = "\x1b[1;2147483648R";

INSTANTIATE_TEST_SUITE_P(
    TerminalTrustInputs, TerminalTrustTypedAhead,
    testing::Values(TypedAheadCase{"APartLine", kOutsizedReport, true, kOutsizedReport},
                    // Enter is CR, which canonical input turns into LF.
                    TypedAheadCase{"AWholeLine", kOutsizedReport + "\r", true, kOutsizedReport + "\n"},
                    TypedAheadCase{"BytesWithoutLineEditing", kOutsizedReport, false, kOutsizedReport}),
    [](const testing::TestParamInfo<TypedAheadCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Conversions cut short. One run without a break gives the script and the
// rows on the screen that every cut run is held against.

struct BreakReference {
  std::string input;
  std::string script;             // OutFile
  std::vector<std::string> rows;  // as shown on the screen
  size_t output_size = 0;
  size_t first_row_offset = 0;  // where the first E row starts in the output
  std::string problem;          // why there is no reference
};

constexpr int kBreakColumns = 100;
constexpr int kBreakRows = 30;

const BreakReference& Reference() {
  static const BreakReference reference = [] {
    BreakReference made;
    made.input = GeneratedText(kBreakInputBytes, 20261222);
    const TempDir dir;
    dir.WriteFile("big.txt", made.input);
    PtyRun run;
    run.arguments = {"big.txt", "big.dbg"};
    run.directory = dir.path();
    run.columns = kBreakColumns;
    run.rows = kBreakRows;
    PtySession session(run);
    const PtyEnd end = session.Finish(std::chrono::seconds(120));
    if (!end.ended || end.exit_status != 0) {
      made.problem = "the run without a break ended with " + std::to_string(end.exit_status);
      return made;
    }
    made.script = dir.ReadFile("BIG.DBG");
    made.rows = SplitLines(testing_support::VisibleText(session.output()));
    made.output_size = session.output().size();
    made.first_row_offset = session.output().find("E 100 ");
    if (made.first_row_offset == std::string::npos) made.problem = "no E row on the screen";
    return made;
  }();
  return reference;
}

testing::AssertionResult IsPrefixOf(const std::string& part, const std::string& whole) {
  if (part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0) {
    return testing::AssertionSuccess();
  }
  size_t same = 0;
  while (same < part.size() && same < whole.size() && part[same] == whole[same]) ++same;
  return testing::AssertionFailure() << "OutFile (" << part.size() << " bytes) is no prefix of the script ("
                                     << whole.size() << " bytes): they differ at byte " << same;
}

// Where the script line that the screen row shows ends in the script;
// npos when the row is no whole line of the script.
size_t EndOfLineShown(const std::string& script, const std::string& row) {
  const std::string line = row + "\r\n";
  for (size_t at = script.find(line); at != std::string::npos; at = script.find(line, at + 1)) {
    if (at == 0 || script[at - 1] == '\n') return at + line.size();
  }
  return std::string::npos;
}

class TerminalTrustBreak : public TerminalTrust {
 protected:
  void SetUp() override {
    TerminalTrust::SetUp();
    if (IsSkipped()) return;
    const BreakReference& reference = Reference();
    ASSERT_EQ(reference.problem, "");
    dir_.WriteFile("big.txt", reference.input);
  }

  PtyRun BreakRun(const std::string& out_file) const {
    PtyRun run = RunIn({"big.txt", out_file});
    run.columns = kBreakColumns;
    run.rows = kBreakRows;
    return run;
  }
};

// What the screen shows after a break: every row before "*Break*" whole and
// in order, as the run without a break showed it (none cut in two, none
// left out), "*Break*" on a row of its own, and the colours reset at the
// very end. What did not hold, or nothing.
std::string ScreenProblemsAfterBreak(const std::string& output) {
  const BreakReference& reference = Reference();
  std::string break_row;
  const std::optional<std::vector<std::string>> rows = RowsBeforeBreak(output, &break_row);
  if (!rows) return "\n  no *Break*";
  std::string problems;
  if (break_row != kBreakText) problems += "\n  the row of *Break* is " + testing::PrintToString(break_row);
  for (size_t i = 0; i < rows->size(); ++i) {
    if (i >= reference.rows.size() || (*rows)[i] != reference.rows[i]) {
      problems += "\n  row " + std::to_string(i) + " is " + testing::PrintToString((*rows)[i]) + ", expected " +
                  testing::PrintToString(i < reference.rows.size() ? reference.rows[i] : std::string());
      break;
    }
  }
  if (!testing_support::LastSgrResets(output)) {
    problems += "\n  the colours are left set; the output ends " +
                testing::PrintToString(output.substr(output.size() - std::min<size_t>(200, output.size())));
  }
  return problems;
}

// The terminal lags behind: its queue is full of rows it has not shown when
// the break key comes. With the queued output kept, every row reaches the
// screen whole and in order, and the colours are reset at the end.
class TerminalTrustLaggingBreak : public TerminalTrustBreak, public testing::WithParamInterface<size_t> {};

TEST_P(TerminalTrustLaggingBreak, KeepsEveryRowWholeAndEndsWithTheColoursReset) {
  const BreakReference& reference = Reference();
  const size_t stop_at = reference.first_row_offset + GetParam();
  PtySession session(BreakRun("lag.dbg"));
  ASSERT_TRUE(session.started());
  const struct termios before = session.mode_at_start();
  ASSERT_TRUE(session.ReadUntilSize(stop_at));
  // Long enough for the terminal's queue to fill and the run to wait on it.
  PtySession::Lag(milliseconds(300));
  struct termios owned = before;
  owned.c_lflag |= NOFLSH;
  EXPECT_TRUE(ModeIs(session.Mode(), owned)) << "while the run owns the screen";
  session.Type("\x03");
  PressKeyAtPrompt(session);
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 130);
  EXPECT_TRUE(ModeIs(end.mode, before)) << "after the run";
  EXPECT_EQ(ScreenProblemsAfterBreak(session.output()), "");
  // The rows that queued up while the terminal lagged reach the screen too.
  const std::optional<std::vector<std::string>> rows = RowsBeforeBreak(session.output(), nullptr);
  ASSERT_TRUE(rows.has_value());
  const std::string seen = testing_support::VisibleText(session.output().substr(0, stop_at));
  const auto rows_read_before = static_cast<size_t>(std::count(seen.begin(), seen.end(), '\n'));
  EXPECT_GT(rows->size(), rows_read_before);
}

// Where the reading stops, from the first E row on: the terminal's queue
// then fills up to a different point of a row.
INSTANTIATE_TEST_SUITE_P(TerminalTrustReadingStopsAfter, TerminalTrustLaggingBreak, testing::Values(60000, 60029, 60053));

// A terminal left non-blocking that lags behind: the run waits until it
// takes more, and every row reaches the screen.
TEST_F(TerminalTrustBreak, ANonBlockingTerminalThatLagsGetsEveryRow) {
  PtyRun run = BreakRun("big.dbg");
  run.non_blocking = true;
  PtySession session(run);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.ReadUntilSize(Reference().first_row_offset + 60000));
  PtySession::Lag(milliseconds(300));
  const PtyEnd end = session.Finish(std::chrono::seconds(120));
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(SplitLines(testing_support::VisibleText(session.output())), Reference().rows);
  EXPECT_EQ(dir_.ReadFile("BIG.DBG"), Reference().script);
}

// One run of the many below: where the break key comes, and how.
struct BreakMoment {
  int index = 0;
  size_t stop_at = 0;      // bytes of output read before the key
  int lag_ms = 0;          // then nothing read for this long
  bool input_from_terminal = true;  // with the closing prompt, or without
};

std::ostream& operator<<(std::ostream& os, const BreakMoment& m) {
  return os << "run " << m.index << ": the break key after " << m.stop_at << " bytes of output and "
            << m.lag_ms << " ms unread, standard input " << (m.input_from_terminal ? "the terminal" : "/dev/null");
}

// Runs the conversion in `dir` and breaks it at the moment; what did not
// hold, or nothing. Made for worker threads: it reports through its result
// only.
std::string BreakAndCheck(const TempDir& dir, const BreakMoment& m) {
  const BreakReference& reference = Reference();
  char out_file[16];
  std::snprintf(out_file, sizeof out_file, "R%02d.DBG", m.index);
  PtyRun run;
  run.arguments = {"big.txt", out_file};
  run.directory = dir.path();
  run.columns = kBreakColumns;
  run.rows = kBreakRows;
  run.input_from_terminal = m.input_from_terminal;
  PtySession session(run);
  if (!session.started()) return "the run did not start";
  const struct termios before = session.mode_at_start();
  if (!session.ReadUntilSize(m.stop_at)) return "the output ended early";
  PtySession::Lag(milliseconds(m.lag_ms));
  session.Type("\x03");
  if (m.input_from_terminal) {
    if (!ReadUntilKeyWait(session)) return "no closing prompt";
    session.Type(" ");
  }
  const PtyEnd end = session.Finish();
  if (!end.ended) return "the run did not end";
  std::string problems;
  const auto note = [&problems](const std::string& problem) { problems += "\n  " + problem; };
  if (end.exit_status != 130) note("exit status " + std::to_string(end.exit_status));
  if (const testing::AssertionResult same = ModeIs(end.mode, before); !same) note(same.message());
  problems += ScreenProblemsAfterBreak(session.output());
  const std::string written = dir.ReadFile(out_file);
  if (const testing::AssertionResult prefix = IsPrefixOf(written, reference.script); !prefix) note(prefix.message());
  // The last whole E row shown before the break, and every line before it,
  // is in OutFile.
  const std::vector<std::string> rows = RowsBeforeBreak(session.output(), nullptr).value_or(std::vector<std::string>());
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->rfind("E ", 0) != 0) continue;
    const size_t end_of_line = EndOfLineShown(reference.script, *row);
    if (end_of_line == std::string::npos) continue;
    if (written.size() < end_of_line) note("the row " + *row + " was shown, but OutFile ends before it");
    break;
  }
  return problems;
}

TEST_F(TerminalTrustBreak, SigintAtFiftyRandomMomentsEndsEveryRunCleanly) {
  const BreakReference& reference = Reference();
  std::mt19937 random(1222);
  std::uniform_int_distribution<size_t> moment(reference.first_row_offset, reference.output_size * 97 / 100);
  std::uniform_int_distribution<int> lag(1, 100);
  std::bernoulli_distribution coin(0.5);
  std::vector<BreakMoment> moments;
  for (int i = 0; i < 50; ++i) {
    BreakMoment m;
    m.index = i;
    m.stop_at = moment(random);
    m.lag_ms = coin(random) ? lag(random) : 0;
    m.input_from_terminal = coin(random);
    moments.push_back(m);
  }
  // A few runs at a time: each waits on the terminal part of the time.
  std::vector<std::string> problems(moments.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < moments.size() && !failed; i = next++) {
        problems[i] = BreakAndCheck(dir_, moments[i]);
        if (!problems[i].empty()) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (size_t i = 0; i < moments.size(); ++i) {
    if (!problems[i].empty()) ADD_FAILURE() << moments[i] << problems[i];
  }
}

// A signal from outside in the middle of the conversion: OutFile holds what
// was written, and only what the script holds.
class TerminalTrustSignalDuringConversion : public TerminalTrustBreak, public testing::WithParamInterface<int> {};

TEST_P(TerminalTrustSignalDuringConversion, LeavesOutFileAPrefixOfTheScript) {
  const int signal_number = GetParam();
  PtySession session(BreakRun("cut.dbg"));
  ASSERT_TRUE(session.started());
  const struct termios before = session.mode_at_start();
  ASSERT_TRUE(session.ReadUntilSize(Reference().output_size * 2 / 5));
  session.Signal(signal_number);
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_TRUE(end.killed_by_signal);
  EXPECT_EQ(end.exit_status, 128 + signal_number);
  const std::string written = dir_.ReadFile("CUT.DBG");
  EXPECT_TRUE(IsPrefixOf(written, Reference().script));
  EXPECT_FALSE(written.empty());
  // After SIGKILL nothing can put the terminal back.
  if (signal_number != SIGKILL) {
    EXPECT_TRUE(ModeIs(end.mode, before));
    EXPECT_TRUE(testing_support::LastSgrResets(session.output()));
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalTrustSignals, TerminalTrustSignalDuringConversion, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return SignalName(info.param); });

// The break key stops a run that reads nothing but NUL bytes, which the line
// reader drops without end: a device that never ends, and a large sparse file.
enum class NulInput { kDevZero, kSparseFile };

void PrintTo(NulInput input, std::ostream* os) { *os << (input == NulInput::kDevZero ? "/dev/zero" : "sparse file"); }

class TerminalTrustNulInput : public TerminalTrust, public testing::WithParamInterface<NulInput> {};

TEST_P(TerminalTrustNulInput, EndsAtTheBreakKey) {
  std::string in_file = "/dev/zero";
  if (GetParam() == NulInput::kSparseFile) {
    in_file = "zeros.bin";
    dir_.WriteFile(in_file, "");
    ASSERT_EQ(truncate(dir_.PathOf(in_file).c_str(), off_t{4} << 30), 0);
  }
  PtySession session(RunIn({in_file, "z.dbg"}));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(testing_support::WaitForFile(dir_.PathOf("Z.DBG"), session.pid()));
  PtySession::Lag(milliseconds(100));  // well into the NUL bytes
  session.Type("\x03");
  PressKeyAtPrompt(session);
  const PtyEnd end = session.Finish(milliseconds(5000));
  ASSERT_TRUE(end.ended) << "the run went on after the break key";
  EXPECT_EQ(end.exit_status, 130);
  // Kept although the key flushes a terminal's queued output: NOFLSH is set
  // from the first break check on, before anything is shown.
  EXPECT_NE(session.output().find(kBreakText), std::string::npos) << testing::PrintToString(session.output());
  EXPECT_EQ(dir_.ReadFile("Z.DBG"), "");  // no line was completed
}

INSTANTIATE_TEST_SUITE_P(TerminalTrustNulInputs, TerminalTrustNulInput,
                         testing::Values(NulInput::kDevZero, NulInput::kSparseFile),
                         [](const testing::TestParamInfo<NulInput>& info) {
                           return info.param == NulInput::kDevZero ? "DevZero" : "SparseFile";
                         });

// ---------------------------------------------------------------------------
// A run started with SIGINT ignored (nohup, a background job) keeps it
// ignored.

enum class InterruptFrom { kOutside, kTheKeyboard };

void PrintTo(InterruptFrom from, std::ostream* os) {
  *os << (from == InterruptFrom::kOutside ? "kill from outside" : "the interrupt key");
}

class TerminalTrustIgnoredInterrupt : public TerminalTrust, public testing::WithParamInterface<InterruptFrom> {};

TEST_P(TerminalTrustIgnoredInterrupt, DoesNotStopTheConversion) {
  const std::string input = GeneratedText(kShortInputBytes, 7);
  const TempDir reference_dir;
  reference_dir.WriteFile("short.txt", input);
  ASSERT_EQ(testing_support::RunHexscribIn(reference_dir.path(), {"short.txt", "short.dbg"}).exit_status, 0);
  const std::string script = reference_dir.ReadFile("SHORT.DBG");

  dir_.WriteFile("short.txt", input);
  PtyRun run = RunIn({"short.txt", "short.dbg"});
  run.interrupt_ignored = true;
  run.input_from_terminal = false;  // as nohup leaves it
  PtySession session(run);
  ASSERT_TRUE(session.started());
  const struct termios before = session.mode_at_start();
  ASSERT_TRUE(session.ReadUntilSize(16384));
  PtySession::Lag(milliseconds(50));
  if (GetParam() == InterruptFrom::kOutside) {
    session.Signal(SIGINT);
  } else {
    session.Type("\x03");
  }
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(testing_support::VisibleText(session.output()).find(kBreakText), std::string::npos);
  EXPECT_EQ(dir_.ReadFile("SHORT.DBG"), script);
  EXPECT_TRUE(ModeIs(end.mode, before));
}

INSTANTIATE_TEST_SUITE_P(TerminalTrustSources, TerminalTrustIgnoredInterrupt,
                         testing::Values(InterruptFrom::kOutside, InterruptFrom::kTheKeyboard),
                         [](const testing::TestParamInfo<InterruptFrom>& info) {
                           return info.param == InterruptFrom::kOutside ? "FromOutside" : "FromTheKeyboard";
                         });

// ---------------------------------------------------------------------------
// A window of one row has no row to keep free.

// The console output's lines, escape sequences and CRs taken out.
std::vector<std::string> ConsoleLines(const std::string& output) {
  return SplitLines(testing_support::VisibleText(output));
}

class TerminalTrustOneRow : public TerminalTrust {
 protected:
  void SetUp() override {
    TerminalTrust::SetUp();
    if (IsSkipped()) return;
    // Six lines of more than one E row each.
    std::string text;
    for (int i = 10; i < 16; ++i) text += "Line " + std::to_string(i) + " of a text of six lines.\r\n";
    dir_.WriteFile("six.txt", text);
    // The console lines as the standard-output route writes them.
    const TempDir reference_dir;
    reference_dir.WriteFile("six.txt", text);
    const testing_support::BinaryResult expected =
        testing_support::RunHexscribIn(reference_dir.path(), {"six.txt", "six.dbg"});
    ASSERT_EQ(expected.exit_status, 0);
    lines_ = ConsoleLines(expected.standard_output);
  }

  std::vector<std::string> lines_;
};

TEST_F(TerminalTrustOneRow, GetsNoFreeRowAfterEachLine) {
  PtyRun run = RunIn({"six.txt", "six.dbg"});
  run.rows = 1;
  PtySession session(run);
  ASSERT_TRUE(session.started());
  const PtyEnd end = session.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(session.output().find(kKeepLastRowFree), std::string::npos) << testing::PrintToString(session.output());
  EXPECT_EQ(ConsoleLines(session.output()), lines_);
}

TEST_F(TerminalTrustOneRow, ScrollbackHoldsTheLinesOneAfterTheOther) {
  if (!testing_support::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  // The pane and its rows stay once the command has ended.
  testing_support::TmuxSession tmux(100, 1, dir_.path(),
                                    "'" + testing_support::HexscribBinary() + "' six.txt six.dbg; echo rc=$?");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("rc=0"));
  // The scrollback holds the lines (the terminal drops their trailing
  // blanks), then rc=0, and nothing between them.
  std::vector<std::string> expected = lines_;
  for (std::string& line : expected) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  expected.push_back("rc=0");
  const std::vector<std::string> history = SplitLines(tmux.History());
  const auto first = std::find(history.begin(), history.end(), expected.front());
  ASSERT_NE(first, history.end()) << tmux.History();
  const auto count = std::min(static_cast<size_t>(history.end() - first), expected.size());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(count)), expected) << tmux.History();
}

}  // namespace
