// The texts hexscrib-exact writes: the script, and the batch file of a split.
#include "exact/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_lines.h"

namespace {

// The lines of a DOS text, without their CR LF.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines = testing_support::SplitLines(text);
  for (std::string& line : lines) {
    if (line.ends_with('\r')) line.pop_back();
  }
  return lines;
}

TEST(ScriptText, RowsOfSixteenValuesThenTheTrailer) {
  std::string bytes;
  // The values run from EE to FF with no zero among them, so there is no F line. Eighteen bytes
  // are one full row and two more at 110, and the size under RCX is 12 in hexadecimal.
  for (int i = 0; i < 18; ++i) bytes.push_back(static_cast<char>(0xEE + i));
  EXPECT_EQ(exact::ScriptFor(bytes, "A.BIN"),
            "E 100 EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD\r\n"
            "E 110 FE FF\r\n"
            "N A.BIN\r\nRCX\r\n12\r\nW\r\nQ\r\n");
}

TEST(ScriptText, NulBytesAreFilledFirstAndRowsOfZerosLeftOut) {
  std::string bytes(40, '\0');
  // Index 20 is the fifth byte of the row at 110. The rows at 100 and 120 hold only zeros and are
  // left to the F line, yet the size still counts all 40 bytes, 28 in hexadecimal.
  bytes[20] = 'A';
  EXPECT_EQ(exact::ScriptFor(bytes, "Z"),
            "F 100 FFFF 0\r\n"
            "E 110 00 00 00 00 41 00 00 00 00 00 00 00 00 00 00 00\r\n"
            "N Z\r\nRCX\r\n28\r\nW\r\nQ\r\n");
  EXPECT_EQ(exact::ScriptFor(std::string(exact::kMostBytesInScript, '\0'), "Z"),
            "F 100 FFFF 0\r\nN Z\r\nRCX\r\nFF00\r\nW\r\nQ\r\n");
  // An empty file has no zeros to fill, so even the F line is absent.
  EXPECT_EQ(exact::ScriptFor("", "EMPTY"), "N EMPTY\r\nRCX\r\n0\r\nW\r\nQ\r\n");
}

TEST(ScriptText, NoLineIsLongerThanTheOlderDebugKeeps) {
  // The largest script has the widest rows, with four-digit offsets; its last one starts at FFF0.
  const std::string script = exact::ScriptFor(std::string(exact::kMostBytesInScript, '\xFF'), "12345678.123");
  for (const std::string& line : DosLines(script)) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_NE(script.find("E FFF0 FF"), std::string::npos);
}

TEST(ScriptText, TheBatchFileRunsTheScriptsJoinsAndDeletesTheParts) {
  EXPECT_EQ(exact::BatchFileFor({"BIG.D01", "BIG.D02"}, {"BIG.P01", "BIG.P02"}, "BIG.ZIP"),
            "DEBUG < BIG.D01\r\nDEBUG < BIG.D02\r\n"
            "COPY /B BIG.P01+BIG.P02 BIG.ZIP\r\n"
            "DEL BIG.P01\r\nDEL BIG.P02\r\n");
}

TEST(ScriptText, NinetyNinePartsAreJoinedInCommandLinesDosTakes) {
  std::vector<std::string> scripts;
  std::vector<std::string> parts;
  for (int i = 1; i <= 99; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    scripts.push_back("BASENAME.D" + number);
    parts.push_back("BASENAME.P" + number);
  }
  const std::vector<std::string> lines = DosLines(exact::BatchFileFor(scripts, parts, "TARGET.EXE"));
  std::string joined;
  int copies = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 127u) << line;
    if (!line.starts_with("COPY /B ")) continue;
    ++copies;
    // The first makes TARGET.EXE of its parts; each one after appends to it.
    if (copies == 1) {
      ASSERT_TRUE(line.ends_with(" TARGET.EXE")) << line;
      // Cuts off the 8 characters of "COPY /B " and the 11 of " TARGET.EXE", leaving the parts
      // joined by plus signs.
      joined += line.substr(8, line.size() - 8 - 11);
    } else {
      ASSERT_TRUE(line.starts_with("COPY /B TARGET.EXE+")) << line;
      // The prefix of 19 characters ends in the plus sign, so one is put back to keep the list
      // continuous.
      joined += "+" + line.substr(19);
    }
  }
  // The part names alone take over 1,200 characters, far past the 127 allowed in a line.
  EXPECT_GT(copies, 1);
  std::string expected;
  for (const std::string& part : parts) expected += (expected.empty() ? "" : "+") + part;
  EXPECT_EQ(joined, expected);
  // One DEBUG line and one DEL line for each part, and nothing besides the copies.
  EXPECT_EQ(lines.size(), 99u + static_cast<size_t>(copies) + 99u);
}

}  // namespace
