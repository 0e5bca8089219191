// The names hexscrib-exact gives DEBUG: Linux names made 8.3 DOS names, the
// names a user gives checked, and the names DEBUG will not write.
#include "plumbing/dos_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Also holds the cases of the second test, where linux_name is the name the user gave and dos_name
// what the check returns.
struct MadeName {
  std::string linux_name;
  std::string dos_name;
};

TEST(DosNames, LinuxNamesAreMadeDosNames) {
  // The last dot parts the extension. "my report.final.txt" loses its blank and inner dot to give
  // MYREPORTFINAL, cut to eight letters: MYREPORT.TXT. A leading dot starts no extension, so
  // .bashrc becomes BASHRC.
  const MadeName cases[] = {
      {"hello.txt", "HELLO.TXT"},
      {"HELLO.TXT", "HELLO.TXT"},
      {"readme", "README"},
      {"averylongname.text", "AVERYLON.TEX"},
      {"my report.final.txt", "MYREPORT.TXT"},
      {"archive.tar.gz", "ARCHIVET.GZ"},
      {".bashrc", "BASHRC"},
      {".config.old", "CONFIG.OLD"},
      {"a+b=c.txt", "ABC.TXT"},
      {"caf\xC3\xA9.txt", "CAF.TXT"},
      {"\xC3\xA9t\xC3\xA9", "T"},
      {"...", "FILE"},
      {"+++.txt", "FILE.TXT"},
      {"con.txt", "CON_.TXT"},
      {"nul", "NUL_"},
      {"com1.log", "COM1_.LOG"},
      {"clock$", "CLOCK$_"},
      {"console.txt", "CONSOLE.TXT"},
      {"name.", "NAME"},
      {"x.y z", "X.YZ"},
      {"it's(1)~.txt", "IT'S(1)~.TXT"},
  };
  for (const MadeName& c : cases) EXPECT_EQ(plumbing::MakeDosName(c.linux_name), c.dos_name) << c.linux_name;
}

TEST(DosNames, AGivenNameMustBeADosName) {
  // "12345678.123" fills both limits, eight and three; "X." loses its bare dot.
  const MadeName good[] = {{"prog.exe", "PROG.EXE"}, {"A", "A"}, {"12345678.123", "12345678.123"}, {"X.", "X"},
                           {"~$A!.#_", "~$A!.#_"}};
  for (const MadeName& c : good) {
    std::string why;
    EXPECT_EQ(plumbing::CheckedDosName(c.linux_name, why), c.dos_name) << c.linux_name << ": " << why;
  }
  // Nothing is repaired here: MakeDosName cuts long names and drops blanks, but a given name with
  // such a flaw is refused, and `why` must say something.
  for (const std::string bad : {"", ".TXT", "123456789.TXT", "A.TXTX", "A.B.C", "A B", "A*", "PRN", "aux.txt",
                                "DIR/NAME", "A\xC3\xA9"}) {
    std::string why;
    EXPECT_FALSE(plumbing::CheckedDosName(bad, why).has_value()) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(DosNames, ABaseNameHasNoExtension) {
  std::string why;
  EXPECT_EQ(plumbing::CheckedDosBase("big", why), "BIG");
  // BIG.ZIP would pass as a full name; a base is refused for its dot, and ABCDEFGHI for its ninth
  // letter.
  for (const std::string bad : {"", "BIG.ZIP", "ABCDEFGHI", "LPT1", "A B"}) {
    EXPECT_FALSE(plumbing::CheckedDosBase(bad, why).has_value()) << bad;
  }
}

TEST(DosNames, ExeAndHexAreWrittenUnderAnotherName) {
  EXPECT_EQ(plumbing::NameDebugWrites("PROG.EXE").name, "PROG.EX_");
  EXPECT_EQ(plumbing::NameDebugWrites("PROG.EXE").rename_command, "REN PROG.EX_ PROG.EXE");
  EXPECT_EQ(plumbing::NameDebugWrites("DATA.HEX").name, "DATA.HE_");
  EXPECT_EQ(plumbing::NameDebugWrites("DATA.HEX").rename_command, "REN DATA.HE_ DATA.HEX");
  // The extension must match exactly: EXE without a dot is a base name. An empty rename_command
  // means that the name stays.
  for (const std::string kept : {"PROG.COM", "EXE", "PROG.EX", "PROG.EXEC"}) {
    EXPECT_EQ(plumbing::NameDebugWrites(kept).name, kept);
    EXPECT_EQ(plumbing::NameDebugWrites(kept).rename_command, "");
  }
}

}  // namespace
