// hexscrib-send and hexscrib-fetch over an emulator's serial port carried
// by TCP, as a user reaches one: DOSBox's COM1 connecting to
// tcp-listen:PORT, where the free DEBUG reads and writes COM1 on a line
// DOSBox paces at 115200 baud; and the real DEBUGs of both generations under
// the DOS emulator on a terminal that socat serves on a TCP port, reached
// with tcp:HOST:PORT. Each time the file DEBUG writes, or the one fetched,
// must be the other exactly, and the emulator must end by itself once the
// run has ended (DEBUG was told Q).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/emulated_debug.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using testing_support::EnvironmentVariable;
using testing_support::FullPathOf;
using testing_support::Generation;
using testing_support::RandomBytes;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;
using Clock = std::chrono::steady_clock;

// A whole delivery may take this long: DOSBox paces 200,000 raw bytes at
// 9600 baud (208 s), and a peer that holds back its segments (Nagle) costs
// the emulator's DEBUG a delayed acknowledgement on every reply. Inside the
// 300 s ctest gives a test, with kEndLimit.
constexpr std::chrono::seconds kRunLimit{255};
// After the run has ended, the emulator must end by itself within this.
constexpr std::chrono::seconds kEndLimit{30};
// A program started must be listening within this.
constexpr std::chrono::seconds kListenLimit{30};

// The environment with every variable of `dropped` (NAME or NAME_ prefixes)
// left out and `added` (NAME=value) put in.
std::vector<std::string> Environment(const std::vector<std::string>& dropped, const std::vector<std::string>& added) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](const std::string& name) {
      return name.ends_with('_') ? text.starts_with(name) : text.starts_with(name + "=");
    });
    if (!drop) environment.push_back(text);
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

// A program of the test in a process group of its own, its standard input
// /dev/null and its standard output and error into a log file; the group is
// killed when it goes (and the program when this test program dies).
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const std::string& directory, const std::string& log)
      : log_(log) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = open("/dev/null", O_RDONLY);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null < 0 || out < 0 || chdir(directory.c_str()) != 0) _exit(127);
      dup2(null, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      signal(SIGPIPE, SIG_DFL);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // either side may come first
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    if (!status_) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status (128 + the signal that killed it) once it has ended.
  std::optional<int> Poll() {
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }
  // Waits for the end until `deadline`; nullopt when it runs still.
  std::optional<int> WaitUntil(Clock::time_point deadline) {
    while (!Poll() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return status_;
  }
  std::string Log() const { return ReadWholeFile(log_); }

 private:
  std::string log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A port no one holds on 127.0.0.1 just now (another program may take it
// before ours does: the callers try again then).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// Whether a socket listens on 127.0.0.1:port, as the kernel tells: a trial
// connection would take the one connection the listener accepts.
bool ListeningOn(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// Starts a program that is to listen on a free port (`start` makes it for
// a port) and waits until it does; when it ends first because another
// program took the port, tries again with another.
testing::AssertionResult StartListening(const std::function<std::unique_ptr<Child>(int port)>& start,
                                        std::unique_ptr<Child>& child, int& port) {
  std::string last_log;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreePort();
    if (port <= 0) return testing::AssertionFailure() << "no free port on 127.0.0.1";
    child = start(port);
    if (!child->started()) return testing::AssertionFailure() << "cannot start a program";
    const Clock::time_point deadline = Clock::now() + kListenLimit;
    while (!ListeningOn(port) && !child->Poll() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ListeningOn(port)) return testing::AssertionSuccess();
    last_log = child->Log();
    if (!child->Poll()) {
      return testing::AssertionFailure() << "nothing listens on 127.0.0.1:" << port << " after "
                                         << kListenLimit.count() << " s; its output: " << last_log;
    }
    if (last_log.find("in use") == std::string::npos) {
      return testing::AssertionFailure() << "it ended with status " << *child->Poll()
                                         << " before listening on port " << port << ": " << last_log;
    }
  }
  return testing::AssertionFailure() << "every port tried was taken; last: " << last_log;
}

// The names in `directory` that are `name` whatever the letter case (DOSBox
// writes the name DEBUG gives, the other emulator its lower case).
std::vector<std::string> NamedAs(const std::string& directory, const std::string& name) {
  const auto upper = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  };
  std::vector<std::string> found;
  for (const std::string& entry : testing_support::NamesIn(directory)) {
    if (upper(entry) == upper(name)) found.push_back(entry);
  }
  return found;
}

// The bytes written on DOS against those sent, told briefly where they differ.
testing::AssertionResult SameBytes(const std::string& sent, const std::string& written) {
  if (sent == written) return testing::AssertionSuccess();
  const auto [at, ignored] = std::mismatch(sent.begin(), sent.end(), written.begin(), written.end());
  return testing::AssertionFailure() << "DEBUG wrote " << written.size() << " bytes for " << sent.size()
                                     << " sent; the first difference at offset " << (at - sent.begin());
}

std::string Tail(const std::string& text) { return text.size() > 3000 ? "..." + text.substr(text.size() - 3000) : text; }

// How the emulator ends: its exit status once it has ended by `deadline`,
// nullopt while it runs.
using EndOf = std::function<std::optional<int>(Clock::time_point deadline)>;

// What must hold at the end of a run: hexscrib-send delivered, the emulator
// ended by itself with status 0 (DEBUG took the Q), and drive C: holds the
// file, exactly.
void ExpectDelivered(Child& send, const std::string& emulator_name, const EndOf& emulator_end,
                     const std::function<std::string()>& emulator_log, const std::string& drive_c,
                     const std::string& dos_name, const std::string& bytes) {
  const std::optional<int> sent = send.WaitUntil(Clock::now() + kRunLimit);
  ASSERT_TRUE(sent) << "hexscrib-send still runs after " << kRunLimit.count() << " s; its output: "
                    << Tail(send.Log()) << "\n" << emulator_name << ": " << Tail(emulator_log());
  EXPECT_EQ(*sent, 0) << "hexscrib-send: " << send.Log() << "\n" << emulator_name << ": " << Tail(emulator_log());
  const std::optional<int> ended = emulator_end(Clock::now() + kEndLimit);
  EXPECT_TRUE(ended) << emulator_name << " still runs " << kEndLimit.count()
                     << " s after hexscrib-send ended: DEBUG did not quit";
  if (ended) {
    EXPECT_EQ(*ended, 0) << emulator_name << ": " << Tail(emulator_log());
  }
  const std::vector<std::string> written = NamedAs(drive_c, dos_name);
  ASSERT_EQ(written.size(), 1u) << "drive C: holds " << testing::PrintToString(testing_support::NamesIn(drive_c));
  EXPECT_TRUE(SameBytes(bytes, ReadWholeFile(drive_c + "/" + written.front())));
}

// ---- DOSBox's COM1, connecting to tcp-listen:PORT ------------------------

// Why DOSBox and the free DEBUG cannot be had here; empty when they can.
std::string DosboxMissing() {
  if (FullPathOf("dosbox").empty()) return "dosbox is not installed";
  const std::string debug = EnvironmentVariable("HEXSCRIB_FREE_DEBUG");
  if (debug.empty()) return "HEXSCRIB_FREE_DEBUG is not set (.ci/run sets it where the DOS programs are at hand)";
  if (access(debug.c_str(), R_OK) != 0) return "HEXSCRIB_FREE_DEBUG=" + debug + " cannot be read";
  return {};
}

// DOSBox programs COM1 from a first DEBUG (divisor 1: 115200 baud, 8N1,
// DTR and RTS up), then runs the free DEBUG on COM1. Its lines end in CR
// alone: DOSBox leaves the LF of CR LF at the start of the next line, which
// the free DEBUG refuses. The MS-DOS 2.0 DEBUG sends nothing back on COM1
// there, so only the free one is tried.
std::string DosboxConfiguration(const std::string& drive_c, int port) {
  return "[sdl]\noutput=surface\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\n"
         "[serial]\nserial1=nullmodem server:127.0.0.1 port:" + std::to_string(port) + " transparent:1\n"
         "[autoexec]\n"
         "mount c \"" + drive_c + "\"\n"
         "c:\n"
         "debug < setcom.txt\n"
         "debug < com1 > com1\n"
         "exit\n";
}

// A DOSBox whose COM1 carries the free DEBUG at `baud` (115200 or 9600),
// drive C: in `dir`; it is started once `program` listens, for it connects
// only as it starts.
struct DosboxSetup {
  TempDir dir;
  std::string drive_c = dir.PathOf("c");
  std::string home = dir.PathOf("home");  // DOSBox keeps its own settings there
  std::unique_ptr<Child> program;
  std::unique_ptr<Child> dosbox;

  explicit DosboxSetup(int baud = 115200) {
    mkdir(drive_c.c_str(), 0755);
    mkdir(home.c_str(), 0755);
    WriteWholeFile(drive_c + "/DEBUG.COM", ReadWholeFile(EnvironmentVariable("HEXSCRIB_FREE_DEBUG")));
    // The divisor of the speed (1 or C). DEBUG reads this file, unlike the
    // line, with CR LF: under DOSBox the free DEBUG misreads lines that end
    // in CR alone, and the line would stay at the speed DOSBox gave it.
    const std::string divisor = baud == 9600 ? "C" : "1";
    WriteWholeFile(drive_c + "/SETCOM.TXT",
                   "O 3FB 83\r\nO 3F8 " + divisor + "\r\nO 3F9 0\r\nO 3FB 3\r\nO 3FC 3\r\nQ\r\n");
  }
  // `arguments` with LINE as {} in its place.
  testing::AssertionResult Start(const std::string& binary, const std::vector<std::string>& arguments) {
    int port = -1;
    const testing::AssertionResult listening = StartListening(
        [&](int free_port) {
          std::vector<std::string> words = {binary};
          for (const std::string& argument : arguments) {
            words.push_back(argument.empty() ? "tcp-listen:" + std::to_string(free_port) : argument);
          }
          return std::make_unique<Child>(words, Environment({}, {}), dir.path(), dir.PathOf("program.log"));
        },
        program, port);
    if (!listening) return listening;
    return StartDosbox(port);
  }
  // DOSBox, its COM1 connecting to 127.0.0.1:port.
  testing::AssertionResult StartDosbox(int port) {
    dir.WriteFile("dosbox.conf", DosboxConfiguration(drive_c, port));
    dosbox = std::make_unique<Child>(std::vector<std::string>{FullPathOf("dosbox"), "-conf", dir.PathOf("dosbox.conf")},
                                     Environment({"SDL_", "HOME", "DISPLAY"},
                                                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home}),
                                     dir.path(), dir.PathOf("dosbox.log"));
    if (!dosbox->started()) return testing::AssertionFailure() << "DOSBox did not start";
    return testing::AssertionSuccess();
  }
  EndOf DosboxEnd() {
    return [this](Clock::time_point deadline) { return dosbox->WaitUntil(deadline); };
  }
};

TEST(DosboxSerialPort, TcpListenAt115200DeliversTheFileExactly) {
  if (const std::string missing = DosboxMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosboxSetup setup;
  const std::string bytes = RandomBytes(20000, 20000);
  setup.dir.WriteFile("serial.bin", bytes);
  ASSERT_TRUE(setup.Start(testing_support::HexscribSendBinary(), {"serial.bin", {}}));
  ExpectDelivered(*setup.program, "DOSBox", setup.DosboxEnd(), [&] { return setup.dosbox->Log(); }, setup.drive_c,
                  "SERIAL.BIN", bytes);
  EXPECT_NE(setup.program->Log().find("SERIAL.BIN: 20,000 bytes delivered"), std::string::npos)
      << setup.program->Log();
}

// DEBUG's answers come back with the echo of each command there.
TEST(DosboxSerialPort, TcpListenAt115200FetchesTheFileExactly) {
  if (const std::string missing = DosboxMissing(); !missing.empty()) GTEST_SKIP() << missing;
  DosboxSetup setup;
  const std::string bytes = RandomBytes(5000, 5000);
  WriteWholeFile(setup.drive_c + "/FETCH.BIN", bytes);
  ASSERT_TRUE(setup.Start(testing_support::HexscribFetchBinary(), {{}, "FETCH.BIN", "fetched.bin"}));
  const std::optional<int> fetched = setup.program->WaitUntil(Clock::now() + kRunLimit);
  ASSERT_TRUE(fetched) << "hexscrib-fetch still runs after " << kRunLimit.count() << " s; its output: "
                       << Tail(setup.program->Log());
  EXPECT_EQ(*fetched, 0) << setup.program->Log() << "\nDOSBox: " << Tail(setup.dosbox->Log());
  EXPECT_TRUE(setup.DosboxEnd()(Clock::now() + kEndLimit)) << "DOSBox still runs: DEBUG did not quit";
  EXPECT_TRUE(SameBytes(bytes, setup.dir.ReadFile("fetched.bin")));
}

// ---- --fast: the file as raw bytes to a receiver on DOSBox's COM1 -----

struct FastCase {
  std::string label;
  int baud;
  std::function<std::string()> bytes;
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.label; }

std::string EveryByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes + bytes;
}

const FastCase kFastCases[] = {
    {"one_byte_at_115200", 115200, [] { return std::string("\x1A"); }},
    {"one_segment_at_115200", 115200, [] { return RandomBytes(65280, 65280); }},
    {"one_segment_and_a_byte_at_115200", 115200, [] { return RandomBytes(65281, 65281); }},
    {"two_hundred_thousand_at_115200", 115200, [] { return RandomBytes(200000, 200000); }},
    {"every_byte_value_at_115200", 115200, EveryByteValue},
    {"one_byte_at_9600", 9600, [] { return std::string("\xFF"); }},
    {"one_segment_at_9600", 9600, [] { return RandomBytes(65280, 9601); }},
    {"one_segment_and_a_byte_at_9600", 9600, [] { return RandomBytes(65281, 9600); }},
    // 208 s of the line's own time: the longest test of the suite.
    {"two_hundred_thousand_at_9600", 9600, [] { return RandomBytes(200000, 9602); }},
    {"every_byte_value_at_9600", 9600, EveryByteValue},
};

class DosboxFast : public testing::TestWithParam<FastCase> {};

TEST_P(DosboxFast, TheReceiverTakesTheFileExactly) {
  if (const std::string missing = DosboxMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const FastCase& c = GetParam();
  DosboxSetup setup(c.baud);
  const std::string bytes = c.bytes();
  setup.dir.WriteFile("fast.bin", bytes);
  ASSERT_TRUE(setup.Start(testing_support::HexscribSendBinary(), {"--fast", "fast.bin", {}}));
  ExpectDelivered(*setup.program, "DOSBox", setup.DosboxEnd(), [&] { return setup.dosbox->Log(); }, setup.drive_c,
                  "FAST.BIN", bytes);
  EXPECT_NE(setup.program->Log().find("; 0 blocks sent again"), std::string::npos) << setup.program->Log();
}

INSTANTIATE_TEST_SUITE_P(Sizes, DosboxFast, testing::ValuesIn(kFastCases),
                         [](const auto& info) { return info.param.label; });

// What a relay between hexscrib-send and DOSBox does to one block's raw
// bytes, the first time it is sent: the byte at kFaultAt is handed to
// `change`, which may alter or drop it, or pause the line.
class RawBlockFault : public testing_support::LineFaults {
 public:
  static constexpr size_t kFaultAt = 30000;
  explicit RawBlockFault(std::function<void(std::string&, size_t)> change) : change_(std::move(change)) {}
  void ToDebug(std::string& chunk) override {
    if (chunk.starts_with("G=") && chunk.find(":20 ") != std::string::npos) {
      in_data_ = !done_;
      seen_ = 0;
      return;
    }
    if (!in_data_) return;
    if (seen_ <= kFaultAt && kFaultAt < seen_ + chunk.size()) {
      change_(chunk, kFaultAt - seen_);
      done_ = true;
      in_data_ = false;
    }
    seen_ += chunk.size();
  }

 private:
  std::function<void(std::string&, size_t)> change_;
  bool in_data_ = false;
  bool done_ = false;
  size_t seen_ = 0;
};

struct RawFault {
  std::string label;
  std::function<void(std::string&, size_t)> change;
  std::string told;  // what the run says of the first sending
};

void PrintTo(const RawFault& fault, std::ostream* os) { *os << fault.label; }

const RawFault kRawFaults[] = {
    {"a_byte_changed", [](std::string& chunk, size_t at) { chunk[at] = static_cast<char>(chunk[at] ^ 0x10); },
     "the bytes in DOS memory differed from the file"},
    {"a_byte_lost", [](std::string& chunk, size_t at) { chunk.erase(at, 1); },
     "the receiver had no byte for two seconds, 1 of 65,536 missing"},
    // What the relay has carried by then is still on its way to DOSBox's
    // UART for up to about 2.6 s at the line's rate: a pause of 6 s leaves
    // the receiver more than 3 s without a byte.
    {"quiet_for_three_seconds",
     [](std::string&, size_t) { std::this_thread::sleep_for(std::chrono::seconds(6)); },
     "the receiver had no byte for two seconds"},
};

class DosboxFastFaults : public testing::TestWithParam<RawFault> {};

TEST_P(DosboxFastFaults, AreFoundAndTheBlockIsSentAgain) {
  if (const std::string missing = DosboxMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (const std::string missing = testing_support::SocatMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const RawFault& fault = GetParam();
  DosboxSetup setup;
  const std::string bytes = RandomBytes(100000, 100);
  setup.dir.WriteFile("fast.bin", bytes);
  // DOSBox connects to socat, which carries its line to a terminal the
  // relay reads; hexscrib-send is on the relay's other side.
  const std::string dosbox_line = setup.dir.PathOf("dosbox-line");
  std::unique_ptr<Child> socat;
  int port = -1;
  ASSERT_TRUE(StartListening(
      [&](int free_port) {
        return std::make_unique<Child>(
            std::vector<std::string>{FullPathOf("socat"), "PTY,raw,echo=0,link=" + dosbox_line,
                                     "TCP-LISTEN:" + std::to_string(free_port) + ",bind=127.0.0.1,nodelay"},
            Environment({}, {}), setup.dir.path(), setup.dir.PathOf("socat.log"));
      },
      socat, port));
  ASSERT_TRUE(setup.StartDosbox(port));
  RawBlockFault faults(fault.change);
  testing_support::LineRelay relay(faults, dosbox_line);
  Child send({testing_support::HexscribSendBinary(), "--fast", "fast.bin", relay.program_side()},
             Environment({}, {}), setup.dir.path(), setup.dir.PathOf("send.log"));
  ASSERT_TRUE(send.started());
  ExpectDelivered(send, "DOSBox", setup.DosboxEnd(), [&] { return setup.dosbox->Log(); }, setup.drive_c,
                  "FAST.BIN", bytes);
  EXPECT_NE(send.Log().find(fault.told), std::string::npos) << send.Log();
  EXPECT_NE(send.Log().find("; 1 block sent again"), std::string::npos) << send.Log();
}

INSTANTIATE_TEST_SUITE_P(OnTheLine, DosboxFastFaults, testing::ValuesIn(kRawFaults),
                         [](const auto& info) { return info.param.label; });

// ---- The emulator's DEBUG on a terminal socat serves on TCP -------------

struct TcpLine {
  Generation generation;
  // Whether socat sends each piece at once (nodelay); without it, it holds
  // a reply's prompt back until the piece before has been acknowledged.
  bool nodelay;
};

std::string NameOf(const TcpLine& line) {
  return std::string(line.generation == Generation::kFree ? "free" : "old") +
         (line.nodelay ? "_nodelay" : "_socat_default");
}

void PrintTo(const TcpLine& line, std::ostream* os) { *os << NameOf(line); }

class EmulatorOnTcp : public testing::TestWithParam<TcpLine> {};

TEST_P(EmulatorOnTcp, TcpConnectDeliversAFilePastOneSegmentExactly) {
  if (const std::string missing = testing_support::EmulatedDebugMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (const std::string missing = testing_support::SocatMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (FullPathOf("timeout").empty()) GTEST_SKIP() << "timeout is not installed";
  const TcpLine line = GetParam();
  TempDir dir;
  const std::string drive_c = dir.PathOf("c");
  ASSERT_EQ(mkdir(drive_c.c_str(), 0755), 0);
  const std::string debug =
      EnvironmentVariable(line.generation == Generation::kFree ? "HEXSCRIB_FREE_DEBUG" : "HEXSCRIB_OLD_DEBUG");
  WriteWholeFile(drive_c + "/DEBUG.COM", ReadWholeFile(debug));
  // socat splits its EXEC command at blanks and reads its own signs in it:
  // it has sh read a script of a plain name in the directory, which reaches
  // the emulator by a link and notes how it ended. socat ends as soon as the
  // TCP side closes, whether DEBUG quit or not (an emulator whose terminal
  // has gone may spin on), so the emulator's own status tells that DEBUG
  // took the Q. timeout in the foreground stays in socat's process group,
  // which the test kills, and ends the emulator in any case.
  ASSERT_EQ(symlink(EnvironmentVariable("HEXSCRIB_EMU2").c_str(), dir.PathOf("emu2").c_str()), 0);
  dir.WriteFile("debug-on-terminal", "timeout --foreground -k 5 " +
                                         std::to_string(kRunLimit.count() + kEndLimit.count()) +
                                         " ./emu2 c/DEBUG.COM\n"
                                         "echo $? >emulator-status.new && mv emulator-status.new emulator-status\n");
  const std::string bytes = RandomBytes(70000, 70000);
  dir.WriteFile("tcpfile.bin", bytes);

  const std::vector<std::string> environment =
      Environment({"EMU2_"}, {"EMU2_DRIVE_C=" + drive_c, "EMU2_DEFAULT_DRIVE=C", "EMU2_CWD=C:\\",
                              "EMU2_PROGNAME=C:\\DEBUG.COM"});
  const std::string command = "EXEC:sh debug-on-terminal,pty,raw,echo=0";
  std::unique_ptr<Child> socat;
  int port = -1;
  ASSERT_TRUE(StartListening(
      [&](int free_port) {
        return std::make_unique<Child>(
            std::vector<std::string>{FullPathOf("socat"),
                                     "TCP-LISTEN:" + std::to_string(free_port) + ",bind=127.0.0.1,reuseaddr" +
                                         (line.nodelay ? ",nodelay" : ""),
                                     command},
            environment, dir.path(), dir.PathOf("socat.log"));
      },
      socat, port));
  Child send({testing_support::HexscribSendBinary(), "tcpfile.bin", "tcp:127.0.0.1:" + std::to_string(port)},
             Environment({}, {}), dir.path(), dir.PathOf("send.log"));
  ASSERT_TRUE(send.started());
  const EndOf emulator_end = [&](Clock::time_point deadline) -> std::optional<int> {
    while (!dir.Exists("emulator-status") && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    socat->WaitUntil(deadline);
    if (!dir.Exists("emulator-status")) return std::nullopt;
    return std::atoi(dir.ReadFile("emulator-status").c_str());
  };
  ExpectDelivered(send, "The emulator", emulator_end, [&] { return socat->Log(); }, drive_c, "TCPFILE.BIN", bytes);
  EXPECT_NE(send.Log().find("TCPFILE.BIN: 70,000 bytes delivered"), std::string::npos) << send.Log();
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, EmulatorOnTcp,
                         testing::Values(TcpLine{Generation::kFree, false}, TcpLine{Generation::kOld, false},
                                         TcpLine{Generation::kFree, true}, TcpLine{Generation::kOld, true}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
