// Opening InFile and OutFile with the real binary on real files: which names
// find which files, the limit on the length of a full name, and the message
// and usage screen of every refused name, with nothing created on the way.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::ERow;
using testing_support::ReadWholeFile;
using testing_support::RealPath;
using testing_support::RunHexscrib;
using testing_support::RunHexscribIn;
using testing_support::TempDir;
using testing_support::TrailerFor;
using testing_support::UsageScreenBytes;
using testing_support::WriteWholeFile;

// Every entry below a directory with its bytes ("<dir>" for a directory), to
// show that a run left the disk as it found it.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    entries[relative] = entry.is_directory() ? "<dir>" : ReadWholeFile(entry.path().string());
  }
  return entries;
}

// The script for a file holding the two bytes "ab" and a line end.
std::string ScriptForAb(const std::string& name) { return ERow(0x100, "61 62 0D 0A ") + TrailerFor(name, "4"); }

// A directory whose path has exactly `length` characters, made below `base`
// from parts of at most eight characters.
std::string MakeDirectoryOfLength(const std::string& base, size_t length) {
  std::string path = base;
  size_t remaining = length - base.size();
  while (remaining > 0) {
    size_t part = std::min<size_t>(remaining, 9);  // "/" and up to eight characters
    if (remaining - part == 1) part -= 1;          // never leave a "/" alone
    path.append("/").append(part - 1, 'd');
    remaining -= part;
  }
  std::filesystem::create_directories(path);
  return path;
}

// ---- names that find the file ----

// A directory below /tmp whose every part is a DOS name, so that an absolute
// DOS name can reach it; removed with what it holds.
class ShortNamedDirectory {
 public:
  ShortNamedDirectory() {
    char name[] = "/tmp/hxXXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~ShortNamedDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ShortNamedDirectory(const ShortNamedDirectory&) = delete;
  ShortNamedDirectory& operator=(const ShortNamedDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(OpeningEndToEnd, FullNameOf129CharactersOpensAnd130IsABadFileName) {
  ShortNamedDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  // A working directory 32 levels deep is C:\ and 32 markers "|" with
  // backslashes between them (63 characters); then "\" and the typed name.
  std::string working = RealPath(dir.path());
  while (std::count(working.begin(), working.end(), '/') < 32) working += "/w";
  const std::string below = MakeDirectoryOfLength(working, working.size() + 51);
  const std::string typed_directory = Backslashed(below.substr(working.size() + 1));
  WriteWholeFile(below + "/abcdefg.txt", "ab\r\n");
  WriteWholeFile(below + "/abcdefgh.txt", "ab\r\n");
  const std::string fitting = typed_directory + "\\abcdefg.txt";   // full name: 129 characters
  const std::string too_long = typed_directory + "\\abcdefgh.txt";  // full name: 130 characters
  ASSERT_EQ(3 + 63 + 1 + fitting.size(), 129u);
  const auto upper = [](std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
  };

  const BinaryResult fits = RunHexscribIn(working, {fitting, "o.dbg"});
  EXPECT_EQ(fits.exit_status, 0);
  EXPECT_EQ(fits.standard_error, "");
  EXPECT_EQ(ReadWholeFile(working + "/O.DBG"), ScriptForAb(upper(fitting)));
  std::filesystem::remove(working + "/O.DBG");

  const auto before = Snapshot(dir.path());
  const BinaryResult refused = RunHexscribIn(working, {too_long, "o.dbg"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.standard_error, "");
  EXPECT_EQ(refused.standard_output, upper(too_long) + " is a bad file name.\r\n" + UsageScreenBytes());
  EXPECT_EQ(Snapshot(dir.path()), before);
}

struct ConversionCase {
  std::string directory;  // where the run starts, below the temporary directory
  std::string in_file;
  std::string script;
};

TEST(OpeningEndToEnd, InFileIsFoundWhateverItsLetterCase) {
  const std::vector<ConversionCase> cases = {
      {"", "NOTES.TXT", ScriptForAb("NOTES.TXT")},
      {"", "./Notes.Txt", ScriptForAb("./NOTES.TXT")},
      {"", "notes.txt", ScriptForAb("NOTES.TXT")},
      {"other", "../dir/notes.txt", ScriptForAb("../DIR/NOTES.TXT")},
      {"other", "..\\DIR\\Notes.TXT", ScriptForAb("..\\DIR\\NOTES.TXT")},
      // A base name of more than eight characters goes on as the extension.
      {"", "verylongname", ERow(0x100, "56 4C 0D 0A ") + TrailerFor("VERYLONGNAME", "4")},
  };
  for (const ConversionCase& test : cases) {
    SCOPED_TRACE(test.in_file);
    TempDir dir;
    dir.WriteFile("notes.txt", "ab\r\n");
    dir.WriteFile("verylong.nam", "VL\r\n");
    std::filesystem::create_directories(dir.PathOf("dir"));
    std::filesystem::create_directories(dir.PathOf("other"));
    dir.WriteFile("dir/notes.txt", "ab\r\n");
    const std::string start = test.directory.empty() ? dir.path() : dir.PathOf(test.directory);

    const BinaryResult result = RunHexscribIn(start, {test.in_file, "n.dbg"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_output;
    EXPECT_EQ(result.standard_error, "");
    // OutFile is created under its name in upper case, and only that.
    EXPECT_TRUE(std::filesystem::exists(start + "/N.DBG"));
    EXPECT_FALSE(std::filesystem::exists(start + "/n.dbg"));
    EXPECT_EQ(ReadWholeFile(start + "/N.DBG"), test.script);
  }
}

// ---- refused names ----

struct RefusalCase {
  std::string in_file;
  std::string out_file;
  std::string message;  // the line in front of the usage screen; empty for none
};

// A directory holding data.txt and sub/data.txt, and nothing else.
void MakeStandardDirectory(const TempDir& dir) {
  dir.WriteFile("data.txt", "ab\r\n");
  std::filesystem::create_directories(dir.PathOf("sub"));
  dir.WriteFile("sub/data.txt", "ab\r\n");
}

void ExpectRefusal(const RefusalCase& test) {
  SCOPED_TRACE(test.in_file + " " + test.out_file);
  TempDir dir;
  MakeStandardDirectory(dir);
  const auto before = Snapshot(dir.path());
  const BinaryResult result = RunHexscribIn(dir.path(), {test.in_file, test.out_file});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  const std::string message_line = test.message.empty() ? "" : test.message + "\r\n";
  EXPECT_EQ(result.standard_output, message_line + UsageScreenBytes());
  // No refused run creates OutFile or changes anything else.
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(OpeningEndToEnd, InFileThatCannotBeOpenedGivesItsMessage) {
  // One ".." for every level of the temporary directory, and one more.
  const std::string base = RealPath(TempDir().path());
  std::string past_root;
  for (const char ch : base) {
    if (ch == '/') past_root += "..\\";
  }
  past_root += "..\\x";

  const std::vector<RefusalCase> cases = {
      {"verylongname.txt", "out.dbg", "VERYLONGNAME.TXT is a bad file name."},
      {"a.b.c", "out.dbg", "A.B.C is a bad file name."},
      {"sub/.data", "out.dbg", "SUB/.DATA is a bad file name."},
      {"data+.txt", "out.dbg", "DATA+.TXT is a bad file name."},
      {past_root, "out.dbg", past_root.substr(0, past_root.size() - 1) + "X is a bad file name."},
      // A wildcard in the last part never reaches the system, even where a file matches.
      {"*.txt", "out.dbg", "*.TXT is a bad file name."},
      {"dat?.txt", "out.dbg", "DAT?.TXT is a bad file name."},
      // In a directory part it goes to the system, which finds no such directory.
      {"s*b/data.txt", "out.dbg", "Path not found"},
      {"su?\\data.txt", "out.dbg", "Path not found"},
      {"in.txt", "out.dbg", "IN.TXT not found."},
      {"sub/in.txt", "out.dbg", "SUB/IN.TXT not found."},
      {"nodir/data.txt", "out.dbg", "Path not found"},
      {"data.txt/x", "out.dbg", "Path not found"},
      // An absolute name on a drive that does not exist is not found.
      {"d:\\data.txt", "out.dbg", "D:\\DATA.TXT not found."},
      // A directory, a relative name on a missing drive, and devices that
      // cannot be read: the usage screen alone.
      {"sub", "out.dbg", ""},
      {"SUB\\", "out.dbg", ""},
      {"b:x.txt", "out.dbg", ""},
      {"B:X.TXT", "out.dbg", ""},
      {"PIPE:", "out.dbg", ""},
      {"pipe:", "out.dbg", ""},
      {"SCRN:", "out.dbg", ""},
      {"CONS:", "out.dbg", ""},
      {"LPT1:", "out.dbg", ""},
  };
  for (const RefusalCase& test : cases) ExpectRefusal(test);
}

TEST(OpeningEndToEnd, OutFileThatExistsOrCannotBeOpenedGivesItsMessage) {
  const std::vector<RefusalCase> cases = {
      // Anything the probe can open for reading exists, devices included.
      {"data.txt", "nul", "NUL already exists."},
      {"data.txt", "sub\\nul.dbg", "SUB\\NUL.DBG already exists."},
      {"data.txt", "KYBD:", "KYBD: already exists."},
      {"data.txt", "kybd:", "KYBD: already exists."},
      {"data.txt", "Data.Txt", "DATA.TXT already exists."},
      {"data.txt", "sub/data.txt", "SUB/DATA.TXT already exists."},
      // A probe that fails is silent; the open for writing then names the failure.
      {"data.txt", "nodir/out.dbg", "Path not found"},
      {"data.txt", "a.b.c", "A.B.C is a bad file name."},
      {"data.txt", "out?.dbg", "OUT?.DBG is a bad file name."},
      {"data.txt", "PIPE:", ""},
      {"data.txt", "LPT1:BINX", "LPT1:BINX is a bad file name."},
      // A failing InFile is reported before OutFile is looked at.
      {"in.txt", "a.b.c", "IN.TXT not found."},
  };
  for (const RefusalCase& test : cases) ExpectRefusal(test);
}

// ---- an existing file that cannot be read ----

TEST(OpeningEndToEnd, WritableUnreadableOutFileIsRefusedAndKept) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.WriteFile("in.txt", "ab\r\n");
  ASSERT_EQ(chmod(dir.PathOf("in.txt").c_str(), 0644), 0);
  dir.WriteFile("out.dbg", "old script\r\n");
  if (geteuid() == 0) {
    // Root reads everything: the run drops to nobody, who must own the file.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(chown(dir.PathOf("out.dbg").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(chmod(dir.PathOf("out.dbg").c_str(), 0200), 0);
  const auto before = Snapshot(dir.path());

  BinaryRun run;
  run.arguments = {"in.txt", "out.dbg"};
  run.directory = dir.path();
  run.as_unprivileged_user = true;
  const BinaryResult result = RunHexscrib(run);
  if (result.exit_status == 126) {
    GTEST_SKIP() << "cannot run as the user nobody here, or nobody cannot reach the binary";
  }

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, "Access denied.\r\n" + UsageScreenBytes());
  EXPECT_EQ(Snapshot(dir.path()), before);
  struct stat info {};
  ASSERT_EQ(stat(dir.PathOf("out.dbg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0200u);
  EXPECT_EQ(info.st_size, 12);
  // Only root could read it for the snapshot; give its owner the right back.
  ASSERT_EQ(chmod(dir.PathOf("out.dbg").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(dir.PathOf("out.dbg")), "old script\r\n");
}

}  // namespace
