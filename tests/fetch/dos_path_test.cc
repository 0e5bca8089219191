// DOSNAME as N takes it, and what is refused before anything is asked.
#include "fetch/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fetch::CheckDosPath;
using fetch::DosPath;
using fetch::PathRefusal;

struct PathCase {
  std::string text;
  PathRefusal refusal;
  std::string name;  // as N is given it, when taken
  std::string file;  // FILE by default, when taken
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.text; }

const PathCase kPaths[] = {
    {"save.dat", PathRefusal::kNone, "SAVE.DAT", "save.dat"},
    {"C:\\GAMES\\Save.Dat", PathRefusal::kNone, "C:\\GAMES\\SAVE.DAT", "save.dat"},
    {"a:readme", PathRefusal::kNone, "A:README", "readme"},
    {"\\..\\DIR.EXT\\F", PathRefusal::kNone, "\\..\\DIR.EXT\\F", "f"},
    {"PROG.EXE", PathRefusal::kProgram, "", ""},
    {"c:\\bin\\data.hex", PathRefusal::kProgram, "", ""},
    // A device answers to its name whatever the extension or the folder.
    {"COM1", PathRefusal::kDevice, "", ""},
    {"con.txt", PathRefusal::kDevice, "", ""},
    {"C:\\TEMP\\NUL", PathRefusal::kDevice, "", ""},
    {"CLOCK$", PathRefusal::kDevice, "", ""},
    {"TOOLONGNAME.DAT", PathRefusal::kNoName, "", ""},
    {"A:", PathRefusal::kNoName, "", ""},
    {"DIR\\", PathRefusal::kNoName, "", ""},
    {"BAD*.DAT", PathRefusal::kNoName, "", ""},
    {"a/b.dat", PathRefusal::kNoName, "", ""},
};

class DosPaths : public testing::TestWithParam<PathCase> {};

TEST_P(DosPaths, AreTakenOrRefusedBeforeAnythingIsAsked) {
  const PathCase& c = GetParam();
  DosPath path;
  std::string why;
  ASSERT_EQ(CheckDosPath(c.text, path, why), c.refusal) << why;
  if (c.refusal != PathRefusal::kNone) {
    EXPECT_FALSE(why.empty());
    return;
  }
  EXPECT_EQ(path.name, c.name);
  EXPECT_EQ(fetch::DefaultFileName(path), c.file);
}

INSTANTIATE_TEST_SUITE_P(Names, DosPaths, testing::ValuesIn(kPaths));

TEST(DosPathsTest, AProgramIsRenamedOnDosFirst) {
  DosPath path;
  std::string why;
  ASSERT_EQ(CheckDosPath("c:\\tools\\prog.exe", path, why), PathRefusal::kProgram);
  EXPECT_NE(why.find("REN PROG.EXE PROG.EX_"), std::string::npos) << why;
}

}  // namespace
