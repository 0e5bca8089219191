// Where the two generations of DEBUG part, and how lines are numbered.
#include "check/debug_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "check/script_lines.h"

namespace {

using check::Finding;
using check::FindingKind;
using check::Generation;
using check::WrittenFile;

// Every finding and file of one generation's replay.
struct GenerationRun {
  std::vector<Finding> findings;
  std::vector<WrittenFile> files;
  std::vector<bool> same_bytes;  // each W's same_bytes_as_previous
  bool quit = false;
};

class Collector final : public check::ReplayListener {
 public:
  void OnFinding(Generation, const Finding& finding) override { run.findings.push_back(finding); }
  void OnWrite(Generation, const check::Write& write) override {
    run.same_bytes.push_back(write.same_bytes_as_previous);
    // KeepWrite takes the previous W's file, whose bytes it keeps when they did not change.
    run.files.push_back(run.files.empty() ? WrittenFile{} : run.files.back());
    check::KeepWrite(write, run.files.back());
  }

  GenerationRun run;
};

GenerationRun ReplayScript(std::string_view script, Generation generation) {
  Collector collector;
  collector.run.quit = check::ReplayGeneration(script, generation, collector);
  return std::move(collector.run);
}

struct DebugRuns {
  GenerationRun older;
  GenerationRun newer;
};

// One generation's replay does not depend on the other's, so each runs apart.
DebugRuns ReplayForBothGenerations(std::string_view script) {
  return {ReplayScript(script, Generation::kOlder), ReplayScript(script, Generation::kNewer)};
}

std::vector<check::ScriptLine> AllLines(std::string_view script) {
  check::ScriptLineReader reader(script);
  std::vector<check::ScriptLine> lines;
  check::ScriptLine line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

std::vector<FindingKind> KindsOf(const GenerationRun& run) {
  std::vector<FindingKind> kinds;
  for (const auto& finding : run.findings) kinds.push_back(finding.kind);
  return kinds;
}

std::string Trailer(const std::string& length) { return "NA.TXT\r\nRCX\r\n" + length + "\r\nW\r\nQ\r\n"; }

// 80 characters: "E 100 " and 24 values of 41, then " 38" at 78..80.
// The older DEBUG keeps 79 characters, so the last value is cut to 3.
TEST(Generations, TheOlderKeepsSeventyNineCharactersOfALine) {
  std::string row = "E 100";
  for (int i = 0; i < 24; ++i) row += " 41";
  row += " 38";
  ASSERT_EQ(row.size(), 80u);
  const DebugRuns runs = ReplayForBothGenerations(row + "\r\n" + Trailer("19"));
  ASSERT_EQ(runs.older.files.size(), 1u);
  ASSERT_EQ(runs.newer.files.size(), 1u);
  EXPECT_EQ(runs.older.files[0].bytes, std::string(24, 'A') + "\x03");
  EXPECT_EQ(runs.newer.files[0].bytes, std::string(24, 'A') + "8");
  EXPECT_EQ(KindsOf(runs.older), std::vector<FindingKind>{FindingKind::kLineCut});
  EXPECT_TRUE(runs.newer.findings.empty());
}

// A line of 254 characters ends the newer DEBUG's input: it never reaches
// the W and the Q behind it. The older one cuts the line and goes on.
TEST(Generations, TheNewerTakesALongerLineForTheEndOfItsInput) {
  const std::string script = "E 100 41\r\n" + std::string(254, ' ') + "\r\n" + Trailer("1");
  const DebugRuns runs = ReplayForBothGenerations(script);
  EXPECT_TRUE(runs.newer.files.empty());
  EXPECT_FALSE(runs.newer.quit);
  EXPECT_EQ(KindsOf(runs.newer),
            (std::vector<FindingKind>{FindingKind::kLineEndsInput, FindingKind::kNoQuit, FindingKind::kNoWrite}));
  EXPECT_TRUE(runs.older.quit);
  EXPECT_EQ(runs.older.files.size(), 1u);
  // 253 characters are still one line to it.
  EXPECT_TRUE(ReplayScript("E 100 41\r\n" + std::string(253, ' ') + "\r\n" + Trailer("1"), Generation::kNewer)
                  .findings.empty());
}

// Eight values at FFFC: one DEBUG stores the first four and wraps the rest
// round to 0000; the other stores nothing of the row. Both report it.
TEST(Generations, PartOverARowPastOffsetFfff) {
  const std::string script = "E 100 41\r\nE FFFC 1 2 3 4 5 6 7 8\r\n" + Trailer("1");
  const DebugRuns runs = ReplayForBothGenerations(script);
  EXPECT_EQ(KindsOf(runs.older), std::vector<FindingKind>{FindingKind::kRowPastSegment});
  EXPECT_EQ(runs.older.findings, runs.newer.findings);
  // The wrapped bytes land below 100h, where W never reads; the rows differ
  // only in what lies past FFFF, so a W of the whole segment shows them.
  const std::string whole = "E 100 41\r\nE FFFC 1 2 3 4 5 6 7 8\r\n" + Trailer("FF00");
  const std::string older = ReplayScript(whole, Generation::kOlder).files.at(0).bytes;
  const std::string newer = ReplayScript(whole, Generation::kNewer).files.at(0).bytes;
  EXPECT_EQ(older.substr(older.size() - 4), "\x01\x02\x03\x04");
  EXPECT_EQ(newer.substr(newer.size() - 4), std::string(4, '\0'));
}

// The editor's numbers: a LF, a CR LF and a lone CR each end one line.
TEST(ScriptLines, AreNumberedAsAnEditorNumbersThem) {
  const auto lines = AllLines("A\r\nB\rC\nD\r\nE\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "A");
  EXPECT_EQ(lines[0].first_number, 1u);
  EXPECT_EQ(lines[1].text, "B");
  EXPECT_EQ(lines[1].first_number, 2u);
  // "C\nD" is one line to DEBUG, lines 3 and 4 to an editor.
  EXPECT_EQ(lines[2].text, "C\nD");
  EXPECT_EQ(lines[2].first_number, 3u);
  EXPECT_EQ(lines[2].last_number, 4u);
  EXPECT_TRUE(lines[2].holds_line_feed);
  EXPECT_EQ(lines[3].text, "E\n");
  EXPECT_EQ(lines[3].first_number, 5u);
  EXPECT_EQ(lines[3].last_number, 5u);
  EXPECT_FALSE(lines[3].ended);
}

// What the script re-creates is what its rows store, whatever the order and
// however the values are written.
TEST(Replay, StoresRowsInAnyOrderAndCase) {
  const GenerationRun run =
      ReplayScript("e 102,43\r\n  E101 42\r\nE 0100 41\r\nn a.txt\r\nrcx\r\n3\r\nw\r\nq\r\n", Generation::kOlder);
  EXPECT_TRUE(run.findings.empty());
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.files[0].name, "a.txt");
  EXPECT_EQ(run.files[0].bytes, "ABC");
  EXPECT_EQ(run.files[0].stored_by, (std::vector<uint32_t>{3, 2, 1}));
}

// An empty answer to RCX leaves CX as it was; a refused one too.
TEST(Replay, CxKeepsItsValueOnAnEmptyOrRefusedAnswer) {
  const std::string rows = "E 100 41 42 43\r\nRCX\r\n2\r\n";
  for (const char* answer : {"", "  ", "10000", "12 34", "XYZ"}) {
    const GenerationRun run = ReplayScript(rows + "RCX\r\n" + answer + "\r\nNA.TXT\r\nW\r\nQ\r\n", Generation::kNewer);
    ASSERT_EQ(run.files.size(), 1u) << answer;
    EXPECT_EQ(run.files[0].bytes, "AB") << answer;
    EXPECT_EQ(run.files[0].length_line, 3u) << answer;
  }
}

// A W is marked as writing the bytes of the W before only when nothing can
// have changed them: no E row stored, and CX is the same. The check then
// neither counts nor hashes them again.
TEST(Replay, MarksAWriteOfTheSameBytesAsTheOneBefore) {
  const std::string first = "E 100 41 42\r\nNA.TXT\r\nRCX\r\n1\r\nW\r\n";
  const struct {
    const char* between;
    bool same;
  } cases[] = {
      {"", true},
      {"NB.TXT\r\n", true},             // another name, the same bytes
      {"E 101 43\r\n", false},          // a row stores, even past the length
      {"E 100 41\r\n", false},          // a row stores, even the same value
      {"E 100 4G\r\n", true},           // a refused row stores nothing
      {"RCX\r\n2\r\n", false},          // another length
      {"RCX\r\n1\r\n", true},           // the same length again
      {"NA.EXE\r\nW\r\nNA\r\n", true},  // a W that writes nothing is no W before
  };
  for (const auto& c : cases) {
    const GenerationRun run = ReplayScript(first + c.between + "W\r\nQ\r\n", Generation::kNewer);
    EXPECT_EQ(run.same_bytes, (std::vector<bool>{false, c.same})) << c.between;
  }
}

}  // namespace

namespace {

// F fills a range with a list of values, repeated, in both forms DEBUG
// takes, alike in both generations; any other form is one the model does not
// follow, and stores nothing.
struct FillCase {
  std::string command;
  std::string written;  // the first bytes W writes; empty when nothing may be stored
};

TEST(Replay, FillStoresARepeatedPatternOrIsNotFollowed) {
  const FillCase cases[] = {
      {"F 100 107 41 42 43", "ABCABCAB"},
      {"f 100 l 5 55", "UUUUU"},
      {"F 100,104 61,62", "ababa"},
      {"F 100 FFFF 0", std::string(8, '\0')},
      {"F 100", ""},
      {"F 100 107", ""},
      {"F 107 100 41", ""},
      {"F 100 L 0 41", ""},
      {"F FFFF L 2 41", ""},
      {"F 100 10000 41", ""},
      {"F 100 107 'AB'", ""},
      {"F 100 107 100", ""},
      {"F CS:100 107 41", ""},
      {"F 100 L40 41", ""},
  };
  for (const FillCase& c : cases) {
    const std::string script = "E 100 2E 2E 2E 2E 2E 2E 2E 2E\r\n" + c.command + "\r\nN A\r\nRCX\r\n8\r\nW\r\nQ\r\n";
    const DebugRuns runs = ReplayForBothGenerations(script);
    for (const GenerationRun* run : {&runs.older, &runs.newer}) {
      ASSERT_EQ(run->files.size(), 1u) << c.command;
      if (c.written.empty()) {
        EXPECT_EQ(run->files.back().bytes, "........") << c.command;
        ASSERT_EQ(run->findings.size(), 1u) << c.command;
        EXPECT_TRUE(run->findings[0].kind == FindingKind::kNotFollowed ||
                    run->findings[0].kind == FindingKind::kBadFillValue)
            << c.command;
      } else {
        EXPECT_EQ(run->files.back().bytes.substr(0, c.written.size()), c.written) << c.command;
        EXPECT_TRUE(run->findings.empty()) << c.command;
      }
    }
  }
}

// What one E line makes a generation find, and the first bytes W writes.
struct EntryCase {
  std::string command;
  std::vector<FindingKind> kinds;
  std::string subject;  // of the first finding
  std::string written;  // the first four bytes W writes
};

TEST(Replay, ReadsAnEntryRowWordByWord) {
  const std::string unstored(4, '.');
  const EntryCase cases[] = {
      {"E 100 41 42 43 44", {}, "", "ABCD"},
      {"e100 41,42\t43 ,44", {}, "", "ABCD"},
      {"E 100 0041 042 43 44", {}, "", "ABCD"},
      {"E 100 41 42 ,", {}, "", "AB.."},
      {"E 100 4 41 2e 6F", {}, "", "\x04" "A.o"},
      {"E 100 41 42'", {FindingKind::kBadByteValue}, "42'", unstored},
      {"E 100 41 42:", {FindingKind::kBadByteValue}, "42:", unstored},
      {"E", {FindingKind::kNoAddress}, "", unstored},
      {"E ,,", {FindingKind::kNoAddress}, "", unstored},
      {"E CS:100 41", {FindingKind::kNotFollowed}, "E CS:100 41", unstored},
      {"E 10G 41", {FindingKind::kBadAddress}, "10G", unstored},
      {"E 00100 41", {FindingKind::kFiveDigitAddress}, "00100", unstored},
      {"E 100", {FindingKind::kAsksForBytes}, "100", unstored},
      {"E 100 41 'B' 43", {FindingKind::kNotFollowed}, "E 100 41 'B' 43", unstored},
      {"E 100 41 1FF 'B'", {FindingKind::kBadByteValue}, "1FF", unstored},
      {"E 100 41 00041", {FindingKind::kBadByteValue}, "00041", unstored},
      {"E 100 41 4G", {FindingKind::kBadByteValue}, "4G", unstored},
      {"E 100 41 123456789", {FindingKind::kBadByteValue}, "123456789", unstored},
  };
  for (const EntryCase& c : cases) {
    // The empty line after it is the one an E without values takes.
    const std::string script = "F 100 103 2E\r\n" + c.command + "\r\n\r\nN A\r\nRCX\r\n4\r\nW\r\nQ\r\n";
    const DebugRuns runs = ReplayForBothGenerations(script);
    for (const GenerationRun* run : {&runs.older, &runs.newer}) {
      EXPECT_EQ(KindsOf(*run), c.kinds) << c.command;
      if (!run->findings.empty()) {
        EXPECT_EQ(run->findings[0].subject, c.subject) << c.command;
      }
      ASSERT_EQ(run->files.size(), 1u) << c.command;
      EXPECT_EQ(run->files[0].bytes, c.written) << c.command;
    }
  }
}

// Each generation's findings and files from a replay of both in step.
class InStep final : public check::ReplayListener {
 public:
  void OnFinding(Generation generation, const Finding& finding) override {
    Of(generation).OnFinding(generation, finding);
  }
  void OnWrite(Generation generation, const check::Write& write) override { Of(generation).OnWrite(generation, write); }

  Collector older;
  Collector newer;

 private:
  Collector& Of(Generation generation) { return generation == Generation::kOlder ? older : newer; }
};

// The two generations replayed in step read each line once and share one
// segment until a line parts them; each must hear what it hears alone.
TEST(Replay, InStepEachGenerationHearsWhatItHearsAlone) {
  const std::string long_row = "E 100" + [] {
    std::string values;
    for (int i = 0; i < 30; ++i) values += " 4" + std::to_string(i % 10);
    return values;
  }();
  const std::string scripts[] = {
      "E 100 41 42\r\n" + Trailer("2"),
      "F 100 FFFF 0\r\nE 100 41\r\nE 200 42\r\n" + Trailer("200"),
      long_row + "\r\n" + Trailer("30"),
      "E 100 41\r\n" + long_row + "\r\nE 101 42\r\n" + Trailer("30") + "E 100 43\r\nW\r\nQ\r\n",
      "E 100 41\r\nE FFFC 1 2 3 4 5 6 7 8\r\nE 104 44\r\n" + Trailer("FF00"),
      "E 100 41\r\n" + std::string(300, 'x') + "\r\nE 100 42\r\n" + Trailer("1"),
      "E 100 41\r\nRCX\r\n" + long_row + "\r\nE 100 42\r\n" + Trailer("1"),
      "E 100\r\nE 100 41\r\nE 00100 42\nE 101 43\r\n" + Trailer("3") + "W\r\n",
      "E 100 41\r\nN A\r\nRCX\r\n1\r\nW\r\nE 100 42\r\nW\r\nW\r\nQ\r\n",
  };
  for (const std::string& script : scripts) {
    InStep listener;
    const check::Quits quits = check::ReplayBothGenerations(script, listener);
    const DebugRuns apart = ReplayForBothGenerations(script);
    const GenerationRun* together[] = {&listener.older.run, &listener.newer.run};
    const GenerationRun* alone[] = {&apart.older, &apart.newer};
    const bool quit[] = {quits.older, quits.newer};
    for (int g = 0; g < 2; ++g) {
      EXPECT_EQ(together[g]->findings, alone[g]->findings) << script;
      EXPECT_EQ(together[g]->same_bytes, alone[g]->same_bytes) << script;
      EXPECT_EQ(quit[g], alone[g]->quit) << script;
      ASSERT_EQ(together[g]->files.size(), alone[g]->files.size()) << script;
      for (size_t i = 0; i < alone[g]->files.size(); ++i) {
        EXPECT_EQ(together[g]->files[i].bytes, alone[g]->files[i].bytes) << script;
        EXPECT_EQ(together[g]->files[i].stored_by, alone[g]->files[i].stored_by) << script;
        EXPECT_EQ(together[g]->files[i].name, alone[g]->files[i].name) << script;
      }
    }
  }
}

}  // namespace
