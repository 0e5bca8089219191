// Faults a user meets on a real system, tried with the real binary: a disk
// that fills up at any byte of OutFile, directories and files the run may not
// use, an InFile that is not there or is taken away while the run reads it, a
// standard output that nobody reads, working directories with odd Linux
// names, and a symlink put in OutFile's place while the run writes it. After
// every case: OutFile holds exactly what reached the disk, a prefix of the
// script of an undisturbed run; no file that was there before has changed;
// nothing has appeared but OutFile; and the exit status says how the run
// ended.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/file_room.h"
#include "support/run_binary.h"
#include "support/script_text.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::IsFatalReport;
using testing_support::ReadWholeFile;
using testing_support::RoomPastEnd;
using testing_support::RunHexscrib;
using testing_support::TempDir;
using testing_support::UsageScreenBytes;
using testing_support::WriteWholeFile;

// ---- what a run may and may not change ----

// What a test can see of one entry below a directory.
struct EntryState {
  char kind = '?';                   // 'f' file, 'd' directory, 'l' symlink, 'o' anything else
  std::optional<std::string> bytes;  // a file's content (none when unreadable), a link's target
  int64_t size = 0;
  int64_t mtime_ns = 0;
  mode_t mode = 0;
};

// A directory's size and time follow its entries, which the tree compares by
// name; everything else must stay as it was.
bool SameEntry(const EntryState& a, const EntryState& b) {
  if (a.kind != b.kind || a.bytes != b.bytes || a.mode != b.mode) return false;
  return a.kind == 'd' || (a.size == b.size && a.mtime_ns == b.mtime_ns);
}

std::string Describe(const EntryState& entry) {
  std::string text = std::string(1, entry.kind) + " mode " + std::to_string(entry.mode & 07777);
  if (entry.kind != 'd') {
    text += " size " + std::to_string(entry.size) + " mtime " + std::to_string(entry.mtime_ns);
  }
  text += entry.bytes ? " bytes " + testing::PrintToString(*entry.bytes) : " unreadable";
  return text;
}

std::optional<std::string> ReadIfReadable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

EntryState StateOf(const std::string& path) {
  EntryState entry;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return entry;
  entry.size = info.st_size;
  entry.mtime_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  entry.mode = info.st_mode;
  if (S_ISREG(info.st_mode)) {
    entry.kind = 'f';
    entry.bytes = ReadIfReadable(path);
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = 'd';
    entry.bytes = "";
  } else if (S_ISLNK(info.st_mode)) {
    entry.kind = 'l';
    std::error_code failed;
    const std::filesystem::path target = std::filesystem::read_symlink(path, failed);
    if (!failed) entry.bytes = target.string();
  } else {
    entry.kind = 'o';
  }
  return entry;
}

// Entries by their paths relative to a root directory.
using Tree = std::map<std::string, EntryState>;

// Every entry below `root`; a directory the test may not enter is there,
// without what it holds.
Tree SnapshotTree(const std::string& root) {
  Tree tree;
  std::error_code failed;
  std::filesystem::recursive_directory_iterator entries(
      root, std::filesystem::directory_options::skip_permission_denied, failed);
  for (; !failed && entries != std::filesystem::recursive_directory_iterator(); entries.increment(failed)) {
    const std::string path = entries->path().string();
    tree[path.substr(root.size() + 1)] = StateOf(path);
  }
  EXPECT_FALSE(failed) << "cannot list " << root << ": " << failed.message();
  return tree;
}

// Whether `after` is `before` with the entries `added` made and nothing else:
// every entry that was there is there unchanged, and no other entry appeared.
testing::AssertionResult KeptExceptFor(const Tree& before, const Tree& after,
                                       const std::set<std::string>& added) {
  std::string differences;
  for (const auto& [path, was] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      differences += "\n  gone: " + path;
    } else if (!SameEntry(was, now->second)) {
      differences += "\n  changed: " + path + "\n    was " + Describe(was) + "\n    now " +
                     Describe(now->second);
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0 && added.count(path) == 0) {
      differences += "\n  appeared: " + path + " " + Describe(entry);
    }
  }
  for (const std::string& path : added) {
    if (after.count(path) == 0) differences += "\n  missing: " + path;
  }
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the tree differs:" << differences;
}

testing::AssertionResult IsPrefixOf(std::string_view prefix, std::string_view whole) {
  if (prefix.size() > whole.size()) {
    return testing::AssertionFailure() << prefix.size() << " bytes are longer than the " << whole.size()
                                       << " bytes of the whole";
  }
  const auto differ = std::mismatch(prefix.begin(), prefix.end(), whole.begin());
  if (differ.first == prefix.end()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the " << prefix.size() << " bytes differ from the whole at byte "
                                     << (differ.first - prefix.begin());
}

// Files made before a run get a time far in the past, so that a write shows
// in the modification time however coarse the file system's clock is.
void SetPastTime(const std::string& path) {
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void MakeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  WriteWholeFile(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  SetPastTime(path);
}

void MakeDirectory(const std::string& path, mode_t mode = 0755) {
  std::filesystem::create_directories(path);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void MakeLink(const std::string& path, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  SetPastTime(path);
}

// ---- the undisturbed run ----

// Thirty lines of text, a script of about 3,000 bytes: six blocks of OutFile,
// the last of them in part. `last_line` is added as one more line.
std::string SuiteText(const std::string& last_line = "", int lines = 30) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of the fault suite.\r\n";
  if (!last_line.empty()) text += last_line + "\r\n";
  return text;
}

struct Undisturbed {
  BinaryResult result;
  std::string script;
};

// The run of `arguments` in a directory of its own that `layout` fills, with
// no fault: the script and the console output the other runs are held to.
Undisturbed UndisturbedRun(const std::function<void(const std::string& work)>& layout,
                           const std::vector<std::string>& arguments, const std::string& out_file) {
  TempDir dir;
  const std::string work = dir.PathOf("w");
  MakeDirectory(work);
  layout(work);
  BinaryRun run;
  run.arguments = arguments;
  run.directory = work;
  Undisturbed undisturbed{RunHexscrib(run), ""};
  undisturbed.script = ReadWholeFile(work + "/" + out_file);
  EXPECT_EQ(undisturbed.result.exit_status, 0);
  EXPECT_EQ(undisturbed.result.standard_error, "");
  return undisturbed;
}

Undisturbed UndisturbedConversion(const std::string& text) {
  return UndisturbedRun([&text](const std::string& work) { MakeFile(work + "/text.txt", text); },
                        {"text.txt", "text.dbg"}, "TEXT.DBG");
}

// The tree the conversion runs in: the working directory with InFile, and a
// file beside it that no run may touch.
void MakeConversionTree(const std::string& root, const std::string& text) {
  MakeDirectory(root + "/work");
  MakeFile(root + "/work/text.txt", text);
  MakeDirectory(root + "/beside");
  MakeFile(root + "/beside/kept.txt", "kept\r\n");
}

// ---- a full disk at any byte of OutFile ----

struct FullDiskText {
  const char* label;
  std::string text;
  bool last_block_whole;  // the script fills its last block of 512 bytes exactly
  std::vector<long> offsets_in_blocks = {0, 1, 200, 511};  // where limits fall in each block
};

void PrintTo(const FullDiskText& c, std::ostream* os) { *os << c.label; }

// File size limits at every block boundary of a script of `size` bytes, its
// end included, at the given places inside every block, and around the end.
std::vector<long> LimitsFor(size_t size, const std::vector<long>& offsets_in_blocks) {
  std::set<long> limits;
  const long end = static_cast<long>(size);
  for (long start = 0; start <= end; start += 512) {
    for (long offset : offsets_in_blocks) limits.insert(std::min(start + offset, end));
  }
  for (long near_end : {end - 1, end, end + 1}) limits.insert(near_end);
  return {limits.begin(), limits.end()};
}

// The console lines a run shows before "Disk too full." when OutFile's block
// that would end at byte `written_end` cannot be written: the undisturbed
// run's console lines, in order, for as long as each is a script line that
// lies wholly in those bytes. (A block is written when the first byte after
// it arrives, so the line that ends it has been written whole and shown.)
std::string ShownBefore(const std::string& console, const std::string& script, size_t written_end) {
  std::string shown;
  size_t script_at = 0;
  size_t line_start = 0;
  while (line_start < console.size()) {
    const size_t line_end = console.find("\r\n", line_start);
    if (line_end == std::string::npos) break;
    const std::string line = console.substr(line_start, line_end + 2 - line_start);
    size_t found = script.find(line, script_at);
    while (found != std::string::npos && found != 0 && script[found - 1] != '\n') {
      found = script.find(line, found + 1);
    }
    if (found == std::string::npos || found + line.size() > written_end) break;
    shown += line;
    script_at = found + line.size();
    line_start = line_end + 2;
  }
  return shown;
}

// What a run leaves when its disk took the first `accepted` bytes of the
// script, written a block of 512 bytes at a time: OutFile holds exactly
// those, and the console tells where the writing stopped.
void ExpectEndOfBlockByBlockWriting(const BinaryResult& result, const std::string& out_file,
                                    const Undisturbed& whole, size_t accepted) {
  const size_t size = whole.script.size();
  // The end routine writes the block that starts here.
  const size_t last_block = (size - 1) / 512 * 512;
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(out_file.size(), accepted);
  EXPECT_TRUE(IsPrefixOf(out_file, whole.script));
  const std::string& output = result.standard_output;
  if (accepted >= size) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(output, whole.result.standard_output);
  } else if (accepted >= last_block) {
    // The conversion was complete; the end routine found no room.
    EXPECT_EQ(result.exit_status, 1);
    const std::string& completed = whole.result.standard_output;
    ASSERT_GE(output.size(), completed.size());
    EXPECT_EQ(output.substr(0, completed.size()), completed);
    EXPECT_TRUE(IsFatalReport(std::string_view(output).substr(completed.size()), "Disk full"));
  } else {
    EXPECT_EQ(result.exit_status, 1);
    const size_t failed_block_end = (accepted / 512 + 1) * 512;
    EXPECT_EQ(output, ShownBefore(whole.result.standard_output, whole.script, failed_block_end) +
                          "Disk too full.\r\n" + UsageScreenBytes());
  }
}

class FullDisk : public testing::TestWithParam<FullDiskText> {};

TEST_P(FullDisk, OutFileKeepsWhatTheDiskTookAndTheRunSaysHowItEnded) {
  const FullDiskText& c = GetParam();
  const Undisturbed whole = UndisturbedConversion(c.text);
  const size_t size = whole.script.size();
  ASSERT_GT(size, 5u * 512);
  ASSERT_EQ(size % 512 == 0, c.last_block_whole) << size << " bytes";

  for (const long limit : LimitsFor(size, c.offsets_in_blocks)) {
    SCOPED_TRACE("file size limit " + std::to_string(limit) + " of a script of " + std::to_string(size));
    TempDir root;
    MakeConversionTree(root.path(), c.text);
    const Tree before = SnapshotTree(root.path());

    BinaryRun run;
    run.arguments = {"text.txt", "text.dbg"};
    run.directory = root.PathOf("work");
    run.file_size_limit = limit;
    const BinaryResult result = RunHexscrib(run);
    EXPECT_TRUE(KeptExceptFor(before, SnapshotTree(root.path()), {"work/TEXT.DBG"}));
    ExpectEndOfBlockByBlockWriting(result, ReadWholeFile(root.PathOf("work/TEXT.DBG")), whole,
                                   std::min(static_cast<size_t>(limit), size));
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FullDisk,
                         testing::Values(FullDiskText{"LastBlockInPart", SuiteText(), false},
                                         // A tab's value is one hex digit: this fills the last block.
                                         FullDiskText{"LastBlockWhole", SuiteText("xxxxx\t"), true},
                                         // Past two of the 64 KiB writes that gather blocks in
                                         // reserved room: the limit falls before, inside and
                                         // after them.
                                         FullDiskText{"PastGatheredWrites", SuiteText("", 1600), false, {0, 200}}),
                         [](const testing::TestParamInfo<FullDiskText>& info) { return info.param.label; });

// ---- a real file system that fills ----

// A command run with its output thrown away; its exit status.
int RunQuietly(const std::vector<std::string>& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class FileSystem : uint8_t { kTmpfs, kExt4, kExt2 };

// A small file system of its own, mounted below `base` for as long as the
// object lives: a tmpfs, or an ext4 image (without delayed allocation) or an
// ext2 image (which reserves no room ahead: it has no fallocate), made there
// or copied from `from_image`, so that two mounts can start from the very
// same blocks.
class MountedFileSystem {
 public:
  MountedFileSystem(FileSystem kind, const std::string& base, const std::string& name,
                    const std::string& from_image = "") {
    path_ = base + "/" + name;
    image_ = path_ + ".img";
    MakeDirectory(path_);
    if (geteuid() != 0) {
      why_not_ = "mounting a file system needs root";
      return;
    }
    if (kind == FileSystem::kTmpfs) {
      mounted_ = RunQuietly({"mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", path_}) == 0;
      if (!mounted_) why_not_ = "a tmpfs cannot be mounted here";
      return;
    }
    if (!from_image.empty()) {
      std::filesystem::copy_file(from_image, image_);
    } else {
      WriteWholeFile(image_, "");
      const std::string mkfs = kind == FileSystem::kExt4 ? "mkfs.ext4" : "mkfs.ext2";
      if (RunQuietly({mkfs, "-q", "-F", "-m", "0", image_, "4M"}) != 0) {
        why_not_ = mkfs + " cannot make an image here (e2fsprogs)";
        return;
      }
    }
    const std::string options = kind == FileSystem::kExt4 ? "loop,nodelalloc" : "loop";
    mounted_ = RunQuietly({"mount", "-o", options, image_, path_}) == 0;
    if (!mounted_) why_not_ = "an image cannot be mounted here (no loop device)";
  }
  ~MountedFileSystem() { Unmount(); }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  void Unmount() {
    if (mounted_) RunQuietly({"umount", path_});
    mounted_ = false;
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }
  const std::string& image() const { return image_; }

  // InFile, and a file that leaves about `free_bytes` of the file system free.
  void Prepare(const std::string& text, size_t free_bytes) const {
    MakeFile(path_ + "/text.txt", text);
    sync();
    struct statvfs room {};
    ASSERT_EQ(statvfs(path_.c_str(), &room), 0);
    const size_t free_now = static_cast<size_t>(room.f_bavail) * room.f_frsize;
    ASSERT_GT(free_now, free_bytes);
    MakeFile(path_ + "/filler", std::string(free_now - free_bytes, 'f'));
    sync();
  }

 private:
  std::string path_;
  std::string image_;
  std::string why_not_;
  bool mounted_ = false;
};

// The script written as the rules write OutFile, in blocks of 512 bytes to a
// new file, until a write falls short; the bytes the file system took.
size_t WriteBlockByBlock(const std::string& path, const std::string& script) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  EXPECT_GE(fd, 0);
  size_t taken = 0;
  while (fd >= 0 && taken < script.size()) {
    const size_t count = std::min<size_t>(512, script.size() - taken);
    const ssize_t written = write(fd, script.data() + taken, count);
    if (written > 0) taken += static_cast<size_t>(written);
    if (written != static_cast<ssize_t>(count)) break;
  }
  if (fd >= 0) close(fd);
  return taken;
}

struct FillingCase {
  const char* label;
  FileSystem kind;
  size_t free_bytes;  // left free before the run
};

void PrintTo(const FillingCase& c, std::ostream* os) { *os << c.label; }

class FilledFileSystem : public testing::TestWithParam<FillingCase> {};

// The same file system, filled the same way, twice: once for the script
// written block by block, once for the run. Where the run gathers blocks in
// reserved room, it must still stop at the same block with the same bytes.
// An ext4 image is filled once and copied for each, since the blocks its
// allocator leaves free may differ from one filling to the next, and it is
// mounted without delayed allocation: with it, where the disk fills moves
// by a block with the moment writeback runs, for any writer. ext4 may give
// the run one block of the file system more: room reserved ahead lies in
// fewer pieces than blocks written one by one, so the file's extent tree may
// need a block less (about one run in twenty under a loaded machine); the
// run must then stop as the rules say at that block.
TEST_P(FilledFileSystem, StopsTheRunWhereBlockByBlockWritingStops) {
  const FillingCase& c = GetParam();
  const std::string text = SuiteText("", 1600);
  const Undisturbed whole = UndisturbedConversion(text);
  TempDir base;
  std::string prepared_image;
  if (c.kind != FileSystem::kTmpfs) {
    MountedFileSystem prepared(c.kind, base.path(), "prepared");
    if (!prepared.mounted()) GTEST_SKIP() << prepared.why_not();
    prepared.Prepare(text, c.free_bytes);
    prepared.Unmount();
    prepared_image = prepared.image();
  }
  size_t accepted = 0;
  {
    const MountedFileSystem fs(c.kind, base.path(), "reference", prepared_image);
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    if (c.kind == FileSystem::kTmpfs) fs.Prepare(text, c.free_bytes);
    accepted = WriteBlockByBlock(fs.path() + "/TEXT.DBG", whole.script);
  }
  const MountedFileSystem fs(c.kind, base.path(), "run", prepared_image);
  ASSERT_TRUE(fs.mounted()) << fs.why_not();
  if (c.kind == FileSystem::kTmpfs) fs.Prepare(text, c.free_bytes);
  BinaryRun run;
  run.arguments = {"text.txt", "text.dbg"};
  run.directory = fs.path();
  const BinaryResult result = RunHexscrib(run);
  SCOPED_TRACE("the file system took " + std::to_string(accepted) + " bytes of " +
               std::to_string(whole.script.size()));
  const std::string out_file = ReadWholeFile(fs.path() + "/TEXT.DBG");
  struct statvfs room {};
  ASSERT_EQ(statvfs(fs.path().c_str(), &room), 0);
  const size_t one_more = std::min(accepted + room.f_bsize, whole.script.size());
  const bool block_more = c.kind == FileSystem::kExt4 && accepted < whole.script.size() && out_file.size() == one_more;
  ExpectEndOfBlockByBlockWriting(result, out_file, whole, block_more ? one_more : accepted);
  EXPECT_EQ(RoomPastEnd(fs.path() + "/TEXT.DBG"), 0);
}

// The script is about 160 KB: the disk fills before the first gathered
// write, inside the first, the second and the third, or not at all; on
// ext2, where no room can be reserved, every block is written alone.
INSTANTIATE_TEST_SUITE_P(
    Disks, FilledFileSystem,
    testing::Values(FillingCase{"TmpfsFullAtOnce", FileSystem::kTmpfs, 0},
                    FillingCase{"TmpfsBeforeTheFirstGathering", FileSystem::kTmpfs, 20 << 10},
                    FillingCase{"TmpfsInTheSecond", FileSystem::kTmpfs, 100 << 10},
                    FillingCase{"TmpfsInTheThird", FileSystem::kTmpfs, 150 << 10},
                    FillingCase{"TmpfsWithRoom", FileSystem::kTmpfs, 400 << 10},
                    FillingCase{"Ext4FullAtOnce", FileSystem::kExt4, 0},
                    FillingCase{"Ext4BeforeTheFirstGathering", FileSystem::kExt4, 20 << 10},
                    FillingCase{"Ext4InTheSecond", FileSystem::kExt4, 100 << 10},
                    FillingCase{"Ext4InTheThird", FileSystem::kExt4, 150 << 10},
                    FillingCase{"Ext4WithRoom", FileSystem::kExt4, 400 << 10},
                    FillingCase{"Ext2FullAtOnce", FileSystem::kExt2, 0},
                    FillingCase{"Ext2InTheSecond", FileSystem::kExt2, 100 << 10},
                    FillingCase{"Ext2WithRoom", FileSystem::kExt2, 400 << 10}),
    [](const testing::TestParamInfo<FillingCase>& info) { return info.param.label; });

// Writes a file of its own in `directory` until the file system is full.
void FillUp(const std::string& directory) {
  const int fd = open((directory + "/hog").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const std::string block(4096, 'h');
  while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
  }
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Another process takes the room the run gives back after a reservation
// that ran out of room half way: strace holds the run for a second in the
// sync that follows the give-back, and a filler takes all that is free the
// moment the room has gone back. The blocks the run had gathered, whose
// rows the console showed, were written into the room held for them before
// any was given back: OutFile and the console still agree, and the run stops
// at a block as writing block by block would.
TEST(FilledFileSystem, BlocksTheConsoleShowedAreNotLostToAnotherProcess) {
  if (RunQuietly({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  const std::string text = SuiteText("", 1600);
  const Undisturbed whole = UndisturbedConversion(text);
  TempDir base;
  const MountedFileSystem fs(FileSystem::kExt4, base.path(), "race");
  if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
  // The reservation for the second gathering runs out of room.
  fs.Prepare(text, 100 << 10);
  int trace[2];
  ASSERT_EQ(pipe2(trace, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int console = open(base.PathOf("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || chdir(fs.path().c_str()) != 0) _exit(127);
    dup2(console, STDOUT_FILENO);
    dup2(trace[1], STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    execlp("strace", "strace", "-qq", "-e", "trace=ftruncate,fsync", "-e", "inject=fsync:delay_exit=1000000",
           testing_support::HexscribBinary().c_str(), "text.txt", "text.dbg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(trace[1]);
  // strace tells each call once it has returned: the give-back comes first,
  // the sync it is held in after.
  bool filled = false;
  std::string lines;
  char chunk[4096];
  for (ssize_t got; (got = read(trace[0], chunk, sizeof chunk)) > 0;) {
    lines.append(chunk, static_cast<size_t>(got));
    if (!filled && lines.find("ftruncate(") != std::string::npos) {
      FillUp(fs.path());
      filled = true;
    }
  }
  close(trace[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(filled) << "no room was given back during the run: " << lines;
  BinaryResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standard_output = ReadWholeFile(base.PathOf("console.txt"));
  const std::string out_file = ReadWholeFile(fs.path() + "/TEXT.DBG");
  ASSERT_LT(out_file.size(), whole.script.size());
  ExpectEndOfBlockByBlockWriting(result, out_file, whole, out_file.size());
}

// ---- files and directories the run cannot use ----

// Below the root, all of it open to nobody unless said otherwise:
//   outside/victim.txt
//   work/in.txt, work/sub/, work/zero.txt (mode 0), work/dangling.txt -> nowhere.txt,
//   work/DANGLING.DBG -> nowhere.dbg, work/link.dbg -> ../outside/victim.txt,
//   work/ro/ (mode 0555),
//   work/closed/in.txt in a directory of mode 0,
//   readonly/in.txt in a directory of mode 0555.
void MakeRefusalTree(const std::string& root) {
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  MakeDirectory(root + "/outside");
  MakeFile(root + "/outside/victim.txt", "victim\r\n");
  const std::string work = root + "/work";
  MakeDirectory(work);
  MakeFile(work + "/in.txt", "ab\r\n");
  MakeDirectory(work + "/sub");
  MakeFile(work + "/zero.txt", "unreadable\r\n", 0);
  MakeLink(work + "/dangling.txt", "nowhere.txt");
  // Spelled as a run creates the name dangling.dbg.
  MakeLink(work + "/DANGLING.DBG", "nowhere.dbg");
  MakeLink(work + "/link.dbg", "../outside/victim.txt");
  MakeDirectory(work + "/ro", 0555);
  MakeDirectory(work + "/closed");
  MakeFile(work + "/closed/in.txt", "ab\r\n");
  ASSERT_EQ(chmod((work + "/closed").c_str(), 0), 0);
  MakeDirectory(root + "/readonly");
  MakeFile(root + "/readonly/in.txt", "ab\r\n");
  ASSERT_EQ(chmod((root + "/readonly").c_str(), 0555), 0);
}

struct RefusalCase {
  const char* label;
  const char* directory;  // the working directory, below the root
  std::vector<std::string> arguments;
  std::string message;   // the line before the usage screen; empty for none
  bool needs_no_rights;  // a permission test that root would pass: run as nobody
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, ShowsTheUsageScreenAndChangesNothing) {
  const RefusalCase& c = GetParam();
  TempDir root;
  MakeRefusalTree(root.path());
  const Tree before = SnapshotTree(root.path());

  BinaryRun run;
  run.arguments = c.arguments;
  run.directory = root.PathOf(c.directory);
  run.as_unprivileged_user = c.needs_no_rights;
  const BinaryResult result = RunHexscrib(run);
  if (c.needs_no_rights && result.exit_status == 126) {
    GTEST_SKIP() << "root passes every permission check, and the run cannot drop to the user nobody here";
  }

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, (c.message.empty() ? "" : c.message + "\r\n") + UsageScreenBytes());
  EXPECT_TRUE(KeptExceptFor(before, SnapshotTree(root.path()), {}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Refusal,
    testing::Values(
        RefusalCase{"InFileMissing", "work", {"nope.txt", "out.dbg"}, "NOPE.TXT not found.", false},
        RefusalCase{"InFileADirectory", "work", {"sub", "out.dbg"}, "", false},
        RefusalCase{"InFileADanglingLink", "work", {"dangling.txt", "out.dbg"}, "DANGLING.TXT not found.",
                    false},
        RefusalCase{"InFileUnreadable", "work", {"zero.txt", "out.dbg"}, "", true},
        RefusalCase{"InFileInAClosedDirectory", "work", {"closed\\in.txt", "out.dbg"}, "", true},
        RefusalCase{"OutFileInAMissingDirectory", "work", {"in.txt", "nodir\\out.dbg"}, "Path not found",
                    false},
        RefusalCase{"OutFileInAReadOnlyDirectory", "work", {"in.txt", "ro\\out.dbg"}, "", true},
        RefusalCase{"OutFileInAClosedDirectory", "work", {"in.txt", "closed/out.dbg"}, "", true},
        RefusalCase{"OutFileInAReadOnlyWorkingDirectory", "readonly", {"in.txt", "out.dbg"}, "", true},
        // A link is never followed to make a file: nowhere.dbg does not appear.
        RefusalCase{"OutFileADanglingLink", "work", {"in.txt", "dangling.dbg"}, "", false},
        RefusalCase{"OutFileALinkToAFileOutside", "work", {"in.txt", "link.dbg"}, "LINK.DBG already exists.",
                    false}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// ---- InFile taken away while the run reads it ----

// InFile is a FIFO, so that the moment the run holds it open is known: the
// writer's open succeeds only then. The name is then taken away or given to
// another file before a byte is written; the run reads on from what it opened.
struct GoneCase {
  const char* label;
  const char* replacement;  // renamed over InFile's name; nullptr: the name is deleted
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.label; }

class InFileGone : public testing::TestWithParam<GoneCase> {};

TEST_P(InFileGone, RunReadsOnFromTheFileItOpened) {
  const GoneCase& c = GetParam();
  const std::string text = SuiteText();
  const auto layout = [&text](const std::string& work) { MakeFile(work + "/feed.txt", text); };
  const Undisturbed whole = UndisturbedRun(layout, {"feed.txt", "out.dbg"}, "OUT.DBG");
  TempDir root;
  const std::string work = root.PathOf("work");
  MakeDirectory(work);
  MakeFile(work + "/other.txt", "another file\r\n");
  MakeLink(work + "/link.txt", "../outside/victim.txt");
  MakeDirectory(root.PathOf("outside"));
  MakeFile(root.PathOf("outside/victim.txt"), "victim\r\n");
  const std::string fifo = work + "/feed.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // What the tree must be after the run: as now, with the name moved.
  Tree expected = SnapshotTree(root.path());
  expected.erase("work/feed.txt");
  if (c.replacement != nullptr) {
    expected["work/feed.txt"] = expected[std::string("work/") + c.replacement];
    expected.erase(std::string("work/") + c.replacement);
  }

  std::atomic<bool> opened{false};
  std::thread writer([&] {
    // Without blocking: a run that never opens InFile leaves no reader.
    int fd = -1;
    for (int tries = 0; tries < 400 && fd < 0; ++tries) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    opened = true;
    fcntl(fd, F_SETFL, 0);
    if (c.replacement == nullptr) {
      unlink(fifo.c_str());
    } else {
      rename((work + "/" + c.replacement).c_str(), fifo.c_str());
    }
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t put = write(fd, text.data() + written, text.size() - written);
      if (put <= 0) break;
      written += static_cast<size_t>(put);
    }
    close(fd);
  });
  BinaryRun run;
  run.arguments = {"feed.txt", "out.dbg"};
  run.directory = work;
  const BinaryResult result = RunHexscrib(run);
  writer.join();

  ASSERT_TRUE(opened) << "the run never opened InFile";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, whole.result.standard_output);
  EXPECT_EQ(ReadWholeFile(work + "/OUT.DBG"), whole.script);
  EXPECT_TRUE(KeptExceptFor(expected, SnapshotTree(root.path()), {"work/OUT.DBG"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, InFileGone,
                         testing::Values(GoneCase{"Deleted", nullptr},
                                         GoneCase{"ReplacedByAnotherFile", "other.txt"},
                                         GoneCase{"ReplacedByALinkToAFileOutside", "link.txt"}),
                         [](const testing::TestParamInfo<GoneCase>& info) { return info.param.label; });

// ---- a standard output that takes nothing ----

struct StandardOutputCase {
  const char* label;
  BinaryRun::Output output;
  const char* output_file;
  bool close_standard_input;
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) { *os << c.label; }

class LostConsole : public testing::TestWithParam<StandardOutputCase> {};

TEST_P(LostConsole, RunCompletesWithOutFileWhole) {
  const StandardOutputCase& c = GetParam();
  if (c.output == BinaryRun::Output::kFile && access(c.output_file, W_OK) != 0) {
    GTEST_SKIP() << c.output_file << " cannot be written on this machine";
  }
  const std::string text = SuiteText();
  const Undisturbed whole = UndisturbedConversion(text);
  TempDir root;
  MakeConversionTree(root.path(), text);
  const Tree before = SnapshotTree(root.path());

  BinaryRun run;
  run.arguments = {"text.txt", "text.dbg"};
  run.directory = root.PathOf("work");
  run.output = c.output;
  run.output_file = c.output_file;
  run.close_standard_input = c.close_standard_input;
  const BinaryResult result = RunHexscrib(run);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(ReadWholeFile(root.PathOf("work/TEXT.DBG")), whole.script);
  EXPECT_TRUE(KeptExceptFor(before, SnapshotTree(root.path()), {"work/TEXT.DBG"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LostConsole,
    testing::Values(StandardOutputCase{"Closed", BinaryRun::Output::kClosed, "", false},
                    StandardOutputCase{"ClosedWithClosedInput", BinaryRun::Output::kClosed, "", true},
                    StandardOutputCase{"DevFull", BinaryRun::Output::kFile, "/dev/full", false},
                    StandardOutputCase{"PipeWithoutReader", BinaryRun::Output::kPipeWithoutReader, "", false},
                    StandardOutputCase{"PipeWithoutReaderAndClosedInput",
                                       BinaryRun::Output::kPipeWithoutReader, "", true}),
    [](const testing::TestParamInfo<StandardOutputCase>& info) { return info.param.label; });

// ---- working directories with odd Linux names ----

struct WorkingDirectoryCase {
  const char* label;
  std::vector<std::string> parts;   // the working directory's path below the root
  std::vector<std::string> decoys;  // directories a wrong reading of that path would lead to
};

void PrintTo(const WorkingDirectoryCase& c, std::ostream* os) { *os << c.label; }

std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i == 0 ? "" : "/") + parts[i];
  return path;
}

// A relative name for InFile and OutFile each, and where OutFile lands,
// relative to the working directory.
struct RelativeRun {
  std::vector<std::string> arguments;
  std::string out_file;
};

const std::vector<RelativeRun>& RelativeRuns() {
  static const std::vector<RelativeRun> runs = {
      {{"in.txt", "out.dbg"}, "OUT.DBG"},
      {{"sub\\in2.txt", "sub/out2.dbg"}, "sub/OUT2.DBG"},
      {{"..\\up.txt", "../up.dbg"}, "../UP.DBG"},
  };
  return runs;
}

// The files the relative names find: in the working directory, in its
// subdirectory and in its parent.
void MakeRelativeFiles(const std::string& work, const std::string& parent, const std::string& tag) {
  MakeFile(work + "/in.txt", tag + " in the working directory\r\n");
  MakeDirectory(work + "/sub");
  MakeFile(work + "/sub/in2.txt", tag + " in its subdirectory\r\n");
  MakeFile(parent + "/up.txt", tag + " in its parent\r\n");
}

class OddWorkingDirectory : public testing::TestWithParam<WorkingDirectoryCase> {};

TEST_P(OddWorkingDirectory, RelativeNamesResolveThere) {
  const WorkingDirectoryCase& c = GetParam();
  const std::string work_path = JoinParts(c.parts, c.parts.size());
  const std::string parent_path = JoinParts(c.parts, c.parts.size() - 1);
  ASSERT_GT(work_path.size(), 0u);

  for (const RelativeRun& relative : RelativeRuns()) {
    SCOPED_TRACE(relative.arguments[0] + " " + relative.arguments[1]);
    const Undisturbed whole = UndisturbedRun(
        [](const std::string& work) { MakeRelativeFiles(work, work + "/..", "file"); }, relative.arguments,
        relative.out_file);

    TempDir root;
    const std::string work = root.PathOf(work_path);
    const std::string parent = parent_path.empty() ? root.path() : root.PathOf(parent_path);
    MakeDirectory(work);
    MakeRelativeFiles(work, parent, "file");
    for (const std::string& decoy : c.decoys) {
      MakeDirectory(root.PathOf(decoy));
      MakeFile(root.PathOf(decoy) + "/in.txt", "decoy\r\n");
      MakeDirectory(root.PathOf(decoy) + "/sub");
      MakeFile(root.PathOf(decoy) + "/sub/in2.txt", "decoy\r\n");
    }
    const Tree before = SnapshotTree(root.path());

    BinaryRun run;
    run.arguments = relative.arguments;
    run.directory = work;
    const BinaryResult result = RunHexscrib(run);

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.standard_output, whole.result.standard_output);
    EXPECT_EQ(ReadWholeFile(work + "/" + relative.out_file), whole.script);
    // Where OutFile lands, relative to the root.
    const std::string parent_prefix = parent_path.empty() ? "" : parent_path + "/";
    const std::string added = relative.out_file.starts_with("../")
                                  ? parent_prefix + relative.out_file.substr(3)
                                  : work_path + "/" + relative.out_file;
    EXPECT_TRUE(KeptExceptFor(before, SnapshotTree(root.path()), {added}));
  }
}

std::vector<std::string> Repeated(const std::string& part, size_t count) {
  return std::vector<std::string>(count, part);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, OddWorkingDirectory,
    testing::Values(
        // More than 150 characters below the root alone.
        WorkingDirectoryCase{"Deep", Repeated("a-directory-name-of-thirty-chars", 5), {}},
        // Deeper than the 32 levels the DOS side shows.
        WorkingDirectoryCase{"FortyLevels", Repeated("d", 40), {}},
        WorkingDirectoryCase{"Backslash", {"x\\y"}, {"x/y"}},
        WorkingDirectoryCase{"BackslashesAtTheEnds", {"\\", "a\\", "\\b"}, {"a", "b"}},
        WorkingDirectoryCase{"Blank", {"with blank"}, {"with"}},
        WorkingDirectoryCase{"BlanksOnly", {" ", "  "}, {}},
        WorkingDirectoryCase{"Utf8", {"\xC3\xA9t\xC3\xA9", "\xE2\x96\x84"}, {}},
        WorkingDirectoryCase{"BytesThatAreNotUtf8", {"\xE9\xFF", "\x80\x01\x1B[0m"}, {}},
        WorkingDirectoryCase{"DosPunctuation", {"|", "c:", "a*b?", "..."}, {}}),
    [](const testing::TestParamInfo<WorkingDirectoryCase>& info) { return info.param.label; });

// ---- a symlink put in OutFile's place during the run ----

// While the binary converts in.txt to OUT.DBG, another thread keeps putting a
// symlink to a victim in OutFile's place: over the file the run has just
// created, where there is none, and by turns away again. Whatever the timing,
// no victim may change: not a byte, not its size, not its time.
TEST(SymlinkRace, NoRunEverWritesThroughALinkRenamedOverOutFile) {
  constexpr int kRuns = 200;
  const std::string text = SuiteText();
  const auto layout = [&text](const std::string& work) { MakeFile(work + "/in.txt", text); };
  const Undisturbed whole = UndisturbedRun(layout, {"in.txt", "out.dbg"}, "OUT.DBG");

  TempDir root;
  MakeDirectory(root.PathOf("outside"));
  MakeFile(root.PathOf("outside/victim.txt"), "victim\r\n");
  MakeDirectory(root.PathOf("work"));
  MakeFile(root.PathOf("work/in.txt"), text);
  const Tree outside_before = SnapshotTree(root.PathOf("outside"));
  const EntryState in_file_before = StateOf(root.PathOf("work/in.txt"));

  const std::string out_file = root.PathOf("work/OUT.DBG");
  const std::string staged = root.PathOf("work/staged-link");
  std::atomic<bool> stop{false};
  std::thread racer([&] {
    // Victims by turns: a file outside the directory, and InFile itself.
    const char* const targets[] = {"../outside/victim.txt", "in.txt"};
    for (unsigned round = 0; !stop.load(std::memory_order_relaxed); ++round) {
      struct stat info {};
      const bool present = lstat(out_file.c_str(), &info) == 0;
      // A file the run made is replaced at once; otherwise a link goes in on
      // some rounds and is taken away on others, so that runs find a name
      // that is free, taken by a link, or replaced while they hold it.
      if ((present && S_ISREG(info.st_mode)) || (!present && round % 3 == 0)) {
        unlink(staged.c_str());
        if (symlink(targets[round % 2], staged.c_str()) == 0) rename(staged.c_str(), out_file.c_str());
      } else if (present && round % 5 == 0) {
        unlink(out_file.c_str());
      }
      if (round % 16 == 0) sched_yield();
    }
  });

  int completed = 0;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    BinaryRun run;
    run.arguments = {"in.txt", "out.dbg"};
    run.directory = root.PathOf("work");
    const BinaryResult result = RunHexscrib(run);

    const testing::AssertionResult outside_kept =
        KeptExceptFor(outside_before, SnapshotTree(root.PathOf("outside")), {});
    const EntryState in_file = StateOf(root.PathOf("work/in.txt"));
    const bool kept = outside_kept && SameEntry(in_file_before, in_file);
    EXPECT_TRUE(outside_kept);
    EXPECT_TRUE(SameEntry(in_file_before, in_file)) << "InFile is now " << Describe(in_file);
    EXPECT_EQ(result.standard_error, "");
    // A completed run says so in full; any other is refused with the usage screen.
    bool truthful = false;
    if (result.exit_status == 0) {
      ++completed;
      truthful = result.standard_output == whole.result.standard_output;
    } else if (result.exit_status == 1) {
      truthful = result.standard_output.ends_with(UsageScreenBytes());
    }
    EXPECT_TRUE(truthful) << "exit status " << result.exit_status << ", output "
                          << testing::PrintToString(result.standard_output);
    // A file in OutFile's place can only be one a run made.
    const EntryState left = StateOf(out_file);
    if (left.kind == 'f' && left.bytes) {
      EXPECT_TRUE(IsPrefixOf(*left.bytes, whole.script));
    }
    if (!kept || !truthful) break;
  }
  stop = true;
  racer.join();
  RecordProperty("completed_runs", completed);
}

}  // namespace
