// The conversation against a DEBUG played by the test on a pseudo-terminal,
// in each layout the real ones answer in: the free generation's (the prompt
// after LF, R's ':' on the same line), the old one's (CR LF, ':' on the next
// line), and the free one over a serial console, which echoes each line.
// Every reply also comes a byte at a time, so that a prompt is known by its
// place whatever the reads bring.
#include "line/debug_session.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "line/line.h"

namespace {

enum class Layout { kFree, kOld, kEchoed };

struct Case {
  Layout layout;
  bool byte_at_a_time;
};

std::string LabelOf(const Case& c) {
  const char* names[] = {"free", "old", "echoed"};
  return std::string(names[static_cast<int>(c.layout)]) + (c.byte_at_a_time ? "_bytewise" : "_whole");
}

// What this DEBUG prints for a command, before its prompt.
std::string OutputFor(const std::string& command, Layout layout, bool& value_prompt) {
  value_prompt = false;
  const bool free = layout != Layout::kOld;
  if (command == "M") return free ? "286 without coprocessor\r\n" : "  ^ Error\r\n";
  if (command == "D 0 L 3") return "0619:0000  2D 3A 2D                                         -:-\r\n";
  if (command == "R CX") {
    value_prompt = true;
    return free ? "CX 0000  " : "CX 0000\r\n";
  }
  if (command == "X") return "  ^ Error\r\n";
  return {};
}

// The reply to one line: the echo where the console gives one, the line end
// before the output, the output, and the prompt.
std::string ReplyTo(const std::string& command, Layout layout) {
  bool value_prompt = false;
  const std::string output = OutputFor(command, layout, value_prompt);
  const std::string prompt = value_prompt ? ":" : "-";
  switch (layout) {
    case Layout::kFree:
      return "\n" + output + prompt;
    case Layout::kOld:
      return "\r\n" + output + prompt;
    case Layout::kEchoed:
      return command + "\r\n" + output + prompt;
  }
  return {};
}

class PlayedDebug {
 public:
  explicit PlayedDebug(Case c) : case_(c) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || pipe(stop_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = ptsname(master_);
  }
  ~PlayedDebug() {
    if (write(stop_[1], "x", 1) != 1) std::abort();
    if (thread_.joinable()) thread_.join();
    close(master_);
    close(stop_[0]);
    close(stop_[1]);
  }
  // Once the program has the terminal open and raw.
  void Start() { thread_ = std::thread([this] { Play(); }); }
  const std::string& path() const { return path_; }

 private:
  void Play() {
    std::string line;
    pollfd ends[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (poll(ends, 2, -1) > 0 && ends[1].revents == 0) {
      char ch = 0;
      if (read(master_, &ch, 1) != 1) return;
      if (ch != '\r') {
        line.push_back(ch);
        continue;
      }
      Answer(ReplyTo(line, case_.layout));
      line.clear();
    }
  }
  void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t wrote = write(master_, bytes.data(), bytes.size());
      if (wrote <= 0) return;  // the program has closed the line
      bytes.remove_prefix(static_cast<size_t>(wrote));
    }
  }
  void Answer(const std::string& reply) {
    if (!case_.byte_at_a_time) {
      WriteAll(reply);
      return;
    }
    for (const char ch : reply) {
      WriteAll(std::string(1, ch));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  Case case_;
  int master_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
};

class Conversation : public testing::TestWithParam<Case> {};

TEST_P(Conversation, EachReplyIsReadToItsPromptWithoutEchoOrLineEnds) {
  PlayedDebug debug(GetParam());
  std::string error;
  const auto line = line::Line::Open(debug.path(), {}, error);
  ASSERT_TRUE(line) << error;
  debug.Start();
  line::DebugSession session(*line);
  ASSERT_TRUE(session.Start(3000)) << session.problem();
  EXPECT_EQ(session.free_generation(), GetParam().layout != Layout::kOld);
  EXPECT_EQ(session.longest_line(), GetParam().layout != Layout::kOld ? 253u : 79u);

  // A dump whose text column holds '-' and ':' ends only at the prompt.
  const auto dump = session.Command("D 0 L 3");
  ASSERT_TRUE(dump) << session.problem();
  EXPECT_EQ(dump->text, "0619:0000  2D 3A 2D                                         -:-");
  EXPECT_FALSE(dump->refused);

  const auto before = session.SetRegister("CX", 0x1000);
  ASSERT_TRUE(before) << session.problem();
  EXPECT_EQ(*before, 0);

  const auto refused = session.Command("X");
  ASSERT_TRUE(refused) << session.problem();
  EXPECT_TRUE(refused->refused);

  const auto quiet = session.Command("N HI.TXT");
  ASSERT_TRUE(quiet) << session.problem();
  EXPECT_EQ(quiet->text, "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, Conversation,
                         testing::Values(Case{Layout::kFree, false}, Case{Layout::kOld, false},
                                         Case{Layout::kEchoed, false}, Case{Layout::kFree, true},
                                         Case{Layout::kOld, true}, Case{Layout::kEchoed, true}),
                         [](const auto& info) { return LabelOf(info.param); });

TEST(LineTest, NamesThatAreNoLineAreRefusedSayingWhy) {
  const struct {
    std::string spec;
    std::string told;
  } cases[] = {
      {"/nonexistent/ttyS9", "No such file or directory"},
      {"/dev/null", "not a serial device or terminal"},
      {"tcp:127.0.0.1:0", "port from 1 to 65535"},
      {"tcp:127.0.0.1", "port from 1 to 65535"},
      {"tcp-listen:70000", "port from 1 to 65535"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(line::Line::Open(c.spec, {}, error)) << c.spec;
    EXPECT_NE(error.find(c.told), std::string::npos) << c.spec << ": " << error;
  }
}

}  // namespace
