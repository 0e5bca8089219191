// The Linux side of the DOS layer on real files in temporary directories: how
// full DOS names find Linux files, DOS's own device names, what a creation
// does to the file system and which DOS codes Linux failures become.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/linux_dos.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RealPath;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// The full DOS name of a Linux path on drive C:.
std::string DosNameOf(const std::string& linux_path) {
  std::string name = "C:" + linux_path;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// A call's result as one comparable text.
std::string Describe(const dos::Status& status, dos::LinuxDos& services) {
  switch (status.kind) {
    case dos::Status::Kind::kOk:
      return "ok";
    case dos::Status::Kind::kRefused:
      return "refused " + std::to_string(status.code) + " extended " +
             std::to_string(services.ExtendedError());
    case dos::Status::Kind::kCritical:
      return "critical " + std::to_string(status.code);
    case dos::Status::Kind::kBreak:
      return "break";
  }
  return "?";
}

std::string RefusedText(uint16_t code, uint16_t extended) {
  return "refused " + std::to_string(code) + " extended " + std::to_string(extended);
}

std::set<std::string> EntriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Puts the working directory back when a test has moved it.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : saved_(std::filesystem::current_path()) {}
  ~WorkingDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

// Runs `body` in a child process, as "nobody" when the tests run as root
// (root passes every permission check). Returns what the body reported, or
// nullopt when the child could not become an unprivileged user.
std::optional<std::string> RunUnprivileged(const std::function<std::string(dos::LinuxDos&)>& body,
                                           bool drop_privileges = true) {
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(report[0]);
    if (drop_privileges && geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
          setuid(nobody->pw_uid) != 0) {
        _exit(3);
      }
    }
    dos::LinuxDos services;
    const std::string text = body(services);
    const ssize_t ignored = write(report[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char chunk[256];
  ssize_t got = 0;
  while ((got = read(report[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

class LinuxDosTest : public ::testing::Test {
 protected:
  LinuxDosTest() : base_(RealPath(dir_.path())) {}

  // The full DOS name of a path below the temporary directory; `relative`
  // may use either separator.
  std::string DosName(const std::string& relative) const { return DosNameOf(base_) + "\\" + relative; }
  std::string LinuxPath(const std::string& relative) const { return base_ + "/" + relative; }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(LinuxPath(relative));
  }
  void MakeFile(const std::string& relative, const std::string& bytes) const {
    WriteWholeFile(LinuxPath(relative), bytes);
  }

  // Opens a full name for reading and returns its bytes, or the failure.
  std::string ReadThroughDos(const std::string& full_name) {
    dos::Handle handle = 0;
    const dos::Status opened = dos_.Open(full_name, dos::Access::kRead, handle);
    if (!opened.ok()) return Describe(opened, dos_);
    std::string bytes;
    uint8_t buffer[512];
    uint16_t got = 0;
    while (dos_.Read(handle, buffer, sizeof buffer, got).ok() && got > 0) {
      bytes.append(reinterpret_cast<const char*>(buffer), got);
    }
    dos_.Close(handle);
    return bytes;
  }

  TempDir dir_;
  std::string base_;
  dos::LinuxDos dos_;
};

// ---- finding files ----

struct LookupCase {
  std::string asked;     // below the temporary directory, DOS separators
  std::string found;     // below the temporary directory, Linux separators
  std::string contents;  // what reading it gives
};

TEST_F(LinuxDosTest, NamesAreLookedUpExactlyFirstThenIgnoringCase) {
  MakeDirectory("three");
  MakeFile("three/NOTES.TXT", "upper");
  MakeFile("three/Notes.txt", "mixed");
  MakeFile("three/notes.txt", "lower");
  MakeDirectory("two");
  MakeFile("two/notes.TXT", "lower first");
  MakeFile("two/Notes.txt", "upper first");
  MakeDirectory("one");
  MakeFile("one/notes.txt", "only");
  MakeDirectory("mixed/Sub");
  MakeDirectory("mixed/sub");
  MakeFile("mixed/Sub/x", "in Sub");
  MakeFile("mixed/sub/x", "in sub");
  // A directory whose listing takes several reads of the system: the matches
  // may come in different ones.
  MakeDirectory("many");
  for (int i = 0; i < 400; ++i) MakeFile("many/" + std::to_string(i) + std::string(100, 'f'), "");
  MakeFile("many/Big.txt", "second in byte order");
  MakeFile("many/BIG.tXt", "first in byte order");

  const std::vector<LookupCase> cases = {
      // The exact spelling wins, even over one first in byte order.
      {"three\\Notes.txt", "three/Notes.txt", "mixed"},
      {"three\\notes.txt", "three/notes.txt", "lower"},
      {"three\\NOTES.TXT", "three/NOTES.TXT", "upper"},
      // Without an exact match, the first in byte order of the matches.
      {"three\\nOTES.txt", "three/NOTES.TXT", "upper"},
      {"two\\NOTES.TXT", "two/Notes.txt", "upper first"},
      {"two\\notes.TXT", "two/notes.TXT", "lower first"},
      {"one\\NOTES.TXT", "one/notes.txt", "only"},
      // Directory parts follow the same rules, with either separator.
      {"ONE\\NOTES.TXT", "one/notes.txt", "only"},
      {"One/Notes.Txt", "one/notes.txt", "only"},
      {"MIXED\\SUB\\X", "mixed/Sub/x", "in Sub"},
      {"mixed\\sub\\X", "mixed/sub/x", "in sub"},
      {"MANY\\big.TXT", "many/BIG.tXt", "first in byte order"},
  };
  for (const LookupCase& test : cases) {
    SCOPED_TRACE(test.asked);
    dos::ResolvedName resolved;
    resolved.device = true;
    ASSERT_EQ(Describe(dos_.ResolveName(DosName(test.asked), false, resolved), dos_), "ok");
    EXPECT_EQ(resolved.path, LinuxPath(test.found));
    EXPECT_FALSE(resolved.device);
    EXPECT_EQ(ReadThroughDos(DosName(test.asked)), test.contents);
  }
}

struct FailureCase {
  std::string asked;
  std::string result;
};

TEST_F(LinuxDosTest, MissingPartsAndFilesInTheWayAreRefused) {
  MakeDirectory("sub");
  MakeFile("file.txt", "a file");
  const std::vector<FailureCase> cases = {
      {"NOPE\\X.TXT", RefusedText(3, 3)},
      {"SUB\\NOPE\\X.TXT", RefusedText(3, 3)},
      {"X.TXT", RefusedText(2, 2)},
      {"SUB\\NOPE.TXT", RefusedText(2, 2)},
      // A file where a directory is needed.
      {"FILE.TXT\\X", RefusedText(3, 3)},
      {"FILE.TXT\\X\\Y", RefusedText(3, 3)},
  };
  for (const FailureCase& test : cases) {
    SCOPED_TRACE(test.asked);
    dos::Handle handle = 0;
    EXPECT_EQ(Describe(dos_.Open(DosName(test.asked), dos::Access::kRead, handle), dos_), test.result);
    EXPECT_EQ(Describe(dos_.Open(DosName(test.asked), dos::Access::kWrite, handle), dos_), test.result);
  }
  // A creation needs every part but the last.
  dos::Handle handle = 0;
  EXPECT_EQ(Describe(dos_.Create(DosName("NOPE\\NEW.TXT"), 0, handle), dos_), RefusedText(3, 3));
  EXPECT_EQ(Describe(dos_.Create(DosName("FILE.TXT\\NEW.TXT"), 0, handle), dos_), RefusedText(3, 3));
  EXPECT_EQ(EntriesOf(base_), (std::set<std::string>{"file.txt", "sub"}));
}

TEST_F(LinuxDosTest, OnlyDriveCExists) {
  MakeFile("a.txt", "a");
  dos::Handle handle = 0;
  std::string on_d = DosName("A.TXT");
  on_d[0] = 'D';
  EXPECT_EQ(Describe(dos_.Open(on_d, dos::Access::kRead, handle), dos_), RefusedText(15, 15));
  EXPECT_EQ(Describe(dos_.Open("A:\\", dos::Access::kRead, handle), dos_), RefusedText(15, 15));
  EXPECT_EQ(Describe(dos_.Create("E:\\NEW.TXT", 0, handle), dos_), RefusedText(15, 15));
  dos::ResolvedName resolved;
  EXPECT_EQ(Describe(dos_.ResolveName("B:\\NUL", false, resolved), dos_), RefusedText(15, 15));

  std::string directory;
  EXPECT_EQ(Describe(dos_.CurrentDirectory(1, directory), dos_), RefusedText(15, 15));
  EXPECT_EQ(Describe(dos_.CurrentDirectory(4, directory), dos_), RefusedText(15, 15));
  EXPECT_EQ(dos_.CurrentDrive(), 2);
}

struct DeviceCase {
  std::string full_name;
  std::string path;
};

TEST_F(LinuxDosTest, DosDeviceNamesStandForDevicesInEveryDirectory) {
  const std::vector<DeviceCase> cases = {
      {"C:\\ANY\\NUL.TXT", "/dev/null"},  {"C:\\NUL", "/dev/null"},
      {"C:\\A\\B\\nul.dbg", "/dev/null"}, {"C:\\X\\CON", "/dev/tty"},
      {"C:\\X\\Con.Txt", "/dev/tty"},     {"C:\\AUX", "/dev/ttyS0"},
      {"C:\\A\\COM1.X", "/dev/ttyS0"},    {"C:\\COM2", "/dev/ttyS1"},
      {"C:\\COM3", "/dev/ttyS2"},         {"C:\\COM4.TXT", "/dev/ttyS3"},
      {"C:\\PRN", "/dev/lp0"},            {"C:\\LPT1", "/dev/lp0"},
      {"C:/dir/LPT2.DBG", "/dev/lp1"},    {"C:\\LPT3", "/dev/lp2"},
  };
  for (const DeviceCase& test : cases) {
    SCOPED_TRACE(test.full_name);
    for (const bool for_create : {false, true}) {
      dos::ResolvedName resolved;
      ASSERT_EQ(Describe(dos_.ResolveName(test.full_name, for_create, resolved), dos_), "ok");
      EXPECT_EQ(resolved.path, test.path);
      EXPECT_TRUE(resolved.device);
    }
  }
}

TEST_F(LinuxDosTest, NamesCloseToDeviceNamesAreFiles) {
  const std::vector<FailureCase> cases = {
      {"NULL.TXT", RefusedText(2, 2)}, {"CONS", RefusedText(2, 2)}, {"COM5", RefusedText(2, 2)},
      {"LPT4.TXT", RefusedText(2, 2)}, {"XNUL", RefusedText(2, 2)},
      // Only the last part is judged.
      {"NUL\\X.TXT", RefusedText(3, 3)},
  };
  for (const FailureCase& test : cases) {
    SCOPED_TRACE(test.asked);
    dos::Handle handle = 0;
    EXPECT_EQ(Describe(dos_.Open(DosName(test.asked), dos::Access::kRead, handle), dos_), test.result);
  }
  MakeFile("nullify.txt", "a file");
  EXPECT_EQ(ReadThroughDos(DosName("NULLIFY.TXT")), "a file");
}

TEST_F(LinuxDosTest, NulIsACharacterDeviceWithoutConsoleBits) {
  dos::Handle handle = 0;
  ASSERT_EQ(Describe(dos_.Open("C:\\ANY\\NUL.TXT", dos::Access::kRead, handle), dos_), "ok");
  uint16_t info = 0;
  ASSERT_TRUE(dos_.GetDeviceInfo(handle, info).ok());
  EXPECT_NE(info & dos::devinfo::kCharacterDevice, 0);
  EXPECT_EQ(info & (dos::devinfo::kConsoleInput | dos::devinfo::kConsoleOutput), 0);
  uint8_t buffer[16];
  uint16_t got = 99;
  EXPECT_TRUE(dos_.Read(handle, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(dos_.Close(handle).ok());

  // Created or opened for writing, NUL takes every byte and makes no file.
  ASSERT_EQ(Describe(dos_.Create(DosName("NUL.DBG"), 0, handle), dos_), "ok");
  uint16_t written = 0;
  EXPECT_TRUE(dos_.Write(handle, reinterpret_cast<const uint8_t*>("abc"), 3, written).ok());
  EXPECT_EQ(written, 3);
  EXPECT_TRUE(dos_.Close(handle).ok());
  ASSERT_EQ(Describe(dos_.Open(DosName("NUL"), dos::Access::kWrite, handle), dos_), "ok");
  EXPECT_TRUE(dos_.Close(handle).ok());
  EXPECT_TRUE(EntriesOf(base_).empty());
}

TEST_F(LinuxDosTest, MissingDeviceIsFileNotFound) {
  if (access("/dev/lp2", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp2";
  dos::Handle handle = 0;
  EXPECT_EQ(Describe(dos_.Open("C:\\LPT3", dos::Access::kWrite, handle), dos_), RefusedText(2, 2));
  EXPECT_EQ(Describe(dos_.Open("C:\\ANY\\LPT3.TXT", dos::Access::kRead, handle), dos_), RefusedText(2, 2));
}

TEST_F(LinuxDosTest, DirectoryIsNeverOpenedAsAFile) {
  MakeDirectory("sub");
  dos::Handle handle = 0;
  EXPECT_EQ(Describe(dos_.Open(DosName("SUB"), dos::Access::kRead, handle), dos_), RefusedText(5, 5));
  EXPECT_EQ(Describe(dos_.Open(DosName("SUB"), dos::Access::kWrite, handle), dos_), RefusedText(5, 5));
  EXPECT_EQ(Describe(dos_.Open("C:\\", dos::Access::kRead, handle), dos_), RefusedText(5, 5));
}

TEST_F(LinuxDosTest, GetDeviceInfoTellsAFileFromACharacterDevice) {
  MakeFile("file.txt", "bytes");
  dos::Handle handle = 0;
  ASSERT_EQ(Describe(dos_.Open(DosName("FILE.TXT"), dos::Access::kRead, handle), dos_), "ok");
  uint16_t info = 0xFFFF;
  ASSERT_TRUE(dos_.GetDeviceInfo(handle, info).ok());
  EXPECT_EQ(info & dos::devinfo::kCharacterDevice, 0);
  EXPECT_TRUE(dos_.Close(handle).ok());
}

// ---- creating files ----

TEST_F(LinuxDosTest, CreateMakesTheLastPartExactlyAsGiven) {
  MakeDirectory("subdir");
  dos::Handle handle = 0;
  ASSERT_EQ(Describe(dos_.Create(DosName("SUBDIR\\OUT.DBG"), 0, handle), dos_), "ok");
  uint16_t written = 0;
  EXPECT_TRUE(dos_.Write(handle, reinterpret_cast<const uint8_t*>("E 100\r\n"), 7, written).ok());
  EXPECT_TRUE(dos_.Close(handle).ok());
  EXPECT_EQ(EntriesOf(LinuxPath("subdir")), (std::set<std::string>{"OUT.DBG"}));
  EXPECT_EQ(ReadWholeFile(LinuxPath("subdir/OUT.DBG")), "E 100\r\n");
  // The file that was created is then found by its full name.
  EXPECT_EQ(ReadThroughDos(DosName("SUBDIR\\OUT.DBG")), "E 100\r\n");
}

TEST_F(LinuxDosTest, CreateNeverEmptiesAnExistingFile) {
  MakeFile("KEEP.TXT", "old bytes");
  MakeFile("lower.txt", "lower bytes");
  dos::Handle handle = 0;
  const dos::Status refused = dos_.Create(DosName("KEEP.TXT"), 0, handle);
  EXPECT_EQ(refused.kind, dos::Status::Kind::kRefused);
  EXPECT_EQ(refused.code, dos::syserr::kAccessDenied);
  EXPECT_EQ(ReadWholeFile(LinuxPath("KEEP.TXT")), "old bytes");

  // Whatever a creation under another letter case does, the file that is
  // there keeps its bytes.
  if (dos_.Create(DosName("LOWER.TXT"), 0, handle).ok()) dos_.Close(handle);
  EXPECT_EQ(ReadWholeFile(LinuxPath("lower.txt")), "lower bytes");
}

// Between the create and the open for writing that follows it, another
// process may put a link to some other file in the new file's place; the
// open still gets the file this run created, and no other file is cut.
TEST_F(LinuxDosTest, OpenAfterCreateGetsTheCreatedFileWhateverStandsAtItsName) {
  MakeFile("victim", "precious");
  dos::Handle created = 0;
  ASSERT_TRUE(dos_.Create(DosName("OUT.DBG"), 0, created).ok());
  ASSERT_TRUE(dos_.Close(created).ok());
  std::filesystem::rename(LinuxPath("OUT.DBG"), LinuxPath("moved"));
  std::filesystem::create_symlink(LinuxPath("victim"), LinuxPath("OUT.DBG"));

  dos::Handle handle = 0;
  ASSERT_TRUE(dos_.Open(DosName("OUT.DBG"), dos::Access::kWrite, handle).ok());
  uint16_t written = 0;
  EXPECT_TRUE(dos_.Write(handle, nullptr, 0, written).ok());
  EXPECT_TRUE(dos_.Write(handle, reinterpret_cast<const uint8_t*>("new"), 3, written).ok());
  EXPECT_TRUE(dos_.Close(handle).ok());
  EXPECT_EQ(ReadWholeFile(LinuxPath("victim")), "precious");
  EXPECT_EQ(ReadWholeFile(LinuxPath("moved")), "new");

  // A file this run did not create is never cut, however it was opened.
  ASSERT_TRUE(dos_.Open(DosName("victim"), dos::Access::kWrite, handle).ok());
  const dos::Status cut = dos_.Write(handle, nullptr, 0, written);
  EXPECT_EQ(cut.kind, dos::Status::Kind::kRefused);
  EXPECT_EQ(cut.code, dos::syserr::kAccessDenied);
  dos_.Close(handle);
  EXPECT_EQ(ReadWholeFile(LinuxPath("victim")), "precious");
}

// ---- the current directory ----

// The working directory is shown as one marker part a level, whatever its
// Linux name holds, and names below the markers are found from it.
TEST_F(LinuxDosTest, WorkingDirectoryIsOneMarkerALevelWhateverItsLinuxName) {
  WorkingDirectoryGuard guard;
  MakeDirectory("back\\slash/d2");
  MakeFile("back\\slash/d2/here.txt", "here");
  MakeFile("back\\slash/up.txt", "parent");
  const std::string working = LinuxPath("back\\slash/d2");
  ASSERT_EQ(chdir(working.c_str()), 0);
  dos::LinuxDos services;  // takes the working directory as it is now
  const auto levels = std::count(working.begin(), working.end(), '/');
  std::string markers;
  for (long level = 0; level < levels; ++level) markers += level == 0 ? "|" : "\\|";
  for (const uint8_t drive : {uint8_t{0}, uint8_t{3}}) {
    SCOPED_TRACE(int{drive});
    std::string directory;
    ASSERT_TRUE(services.CurrentDirectory(drive, directory).ok());
    EXPECT_EQ(directory, markers);
  }
  const auto read = [&services](const std::string& full_name) {
    dos::Handle handle = 0;
    const dos::Status opened = services.Open(full_name, dos::Access::kRead, handle);
    if (!opened.ok()) return Describe(opened, services);
    uint8_t buffer[64];
    uint16_t got = 0;
    services.Read(handle, buffer, sizeof buffer, got);
    services.Close(handle);
    return std::string(reinterpret_cast<const char*>(buffer), got);
  };
  EXPECT_EQ(read("C:\\" + markers + "\\HERE.TXT"), "here");
  EXPECT_EQ(read("C:\\" + markers.substr(0, markers.size() - 2) + "\\UP.TXT"), "parent");

  ASSERT_EQ(chdir("/"), 0);
  dos::LinuxDos at_root;
  std::string directory = "unchanged";
  ASSERT_TRUE(at_root.CurrentDirectory(0, directory).ok());
  EXPECT_EQ(directory, "");
}

// ---- Linux failures that need an unprivileged user ----

TEST_F(LinuxDosTest, PermissionFailuresAreAccessDeniedWithoutSharingViolation) {
  // Reachable by nobody: the directory, a file nobody may read, one nobody may
  // write, a directory nobody may write and one nobody may search.
  ASSERT_EQ(chmod(base_.c_str(), 0777), 0);
  MakeFile("secret.txt", "secret");
  ASSERT_EQ(chmod(LinuxPath("secret.txt").c_str(), 0200), 0);
  MakeFile("readonly.txt", "read only");
  ASSERT_EQ(chmod(LinuxPath("readonly.txt").c_str(), 0444), 0);
  MakeDirectory("locked");
  ASSERT_EQ(chmod(LinuxPath("locked").c_str(), 0555), 0);
  MakeDirectory("closed");
  MakeFile("closed/x.txt", "behind a closed door");
  ASSERT_EQ(chmod(LinuxPath("closed").c_str(), 0700), 0);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(LinuxPath("closed").c_str(), 0000), 0);
  }

  const std::optional<std::string> report = RunUnprivileged([&](dos::LinuxDos& services) {
    // Below a directory nobody cannot search, every answer would be the same refusal.
    if (access(base_.c_str(), X_OK) != 0) return std::string("unreachable");
    dos::Handle handle = 0;
    std::string text;
    text += Describe(services.Open(DosName("SECRET.TXT"), dos::Access::kRead, handle), services) + "\n";
    text += Describe(services.Open(DosName("READONLY.TXT"), dos::Access::kWrite, handle), services) + "\n";
    text += Describe(services.Create(DosName("LOCKED\\NEW.TXT"), 0, handle), services) + "\n";
    text += Describe(services.Open(DosName("CLOSED\\X.TXT"), dos::Access::kRead, handle), services) + "\n";
    return text;
  });
  if (!report) GTEST_SKIP() << "cannot run as an unprivileged user here";
  if (*report == "unreachable") GTEST_SKIP() << "the user nobody cannot reach " << base_;
  const std::string denied = RefusedText(5, 5);
  EXPECT_EQ(*report, denied + "\n" + denied + "\n" + denied + "\n" + denied + "\n");
  // Only root reads a file of mode 0200; give its owner the right back first.
  ASSERT_EQ(chmod(LinuxPath("secret.txt").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(LinuxPath("secret.txt")), "secret");
  EXPECT_EQ(ReadWholeFile(LinuxPath("readonly.txt")), "read only");
  EXPECT_FALSE(std::filesystem::exists(LinuxPath("locked/NEW.TXT")));
}

TEST_F(LinuxDosTest, NoHandleLeftIsCode4) {
  MakeFile("file.txt", "bytes");
  const std::optional<std::string> report = RunUnprivileged(
      [&](dos::LinuxDos& services) {
        // Let the process hold no descriptor beyond those it has.
        const int lowest_free = dup(STDIN_FILENO);
        if (lowest_free < 0) return std::string("no descriptor");
        close(lowest_free);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(lowest_free);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
        dos::Handle handle = 0;
        // Spelled exactly, so that the lookup itself needs no descriptor.
        return Describe(services.Open(DosName("file.txt"), dos::Access::kRead, handle), services);
      },
      false);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, RefusedText(4, 4));
}

}  // namespace
