// The conversation with DEBUG on a line, one command at a time. On DOS the
// user has typed DEBUG < COM1 > COM1: DEBUG reads its commands from the line
// and answers on it. Each command is sent only once DEBUG has shown the
// prompt for it, and ends in CR alone (a CR LF leaves the LF at the start of
// DEBUG's next line). Both generations are understood: the prompt '-' alone
// at the start of a line, after LF (the free one) or CR LF (the old one);
// the ':' of R after "CX 0000", on the same line or the next; "^ Error";
// with or without the echo of the line sent, which a serial console gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/line.h"

namespace line {

struct Reply {
  // What DEBUG printed for the command: without the echo of the command,
  // the line ends around it, and the prompt.
  std::string text;
  bool refused = false;  // "^ Error"
};

// How long an answer is waited for: a few seconds, with a CR sent once
// when it stops short; or minutes, for a command that waits on a disk.
enum class Patience : uint8_t { kPrompt, kDisk };

class DebugSession {
 public:
  // What a receiver sends once it reads the line: ACK, which no reply holds.
  static constexpr char kReadyByte = '\x06';
  // DEBUG has said nothing for this long: it does not answer.
  static constexpr int kQuietMs = 5000;
  // The longest line the old generation keeps whole, and the free one.
  static constexpr size_t kOldLongestLine = 79;
  static constexpr size_t kFreeLongestLine = 253;

  explicit DebugSession(Line& line) : line_(line) {}

  // Sends CR and waits at most `wait_ms` for DEBUG's prompt, then asks which
  // DEBUG it is; false when no prompt came or the question got no answer.
  bool Start(int wait_ms);
  // One command line and its reply; nullopt when DEBUG did not answer as it
  // answers (problem() says how), or when a signal was noted before it was
  // sent (stopped()): a command in progress is finished, none begins.
  std::optional<Reply> Command(std::string_view command, Patience patience = Patience::kPrompt);
  // R REG: the value DEBUG shows, with `value` sent at its ':' prompt, or an
  // empty line, which keeps it.
  std::optional<uint16_t> SetRegister(std::string_view name, std::optional<uint16_t> value);
  // Q, with no answer to wait for.
  bool Quit();
  // G of a receiver that reads the line itself: the command, then, once the
  // receiver has sent kReadyByte, `data` as raw bytes, and DEBUG's reply
  // after them. `ready` is false when DEBUG's prompt came without the byte
  // (the receiver found no serial port). nullopt as for Command.
  std::optional<Reply> RunReceiver(std::string_view command, std::string_view data, bool& ready);

  // The longest command line this DEBUG keeps whole: the free generation's,
  // known by its answer to M alone ("286 without coprocessor"), or the old
  // one's for every other, which may be one of the DEBUGs of MS-DOS 3 to 6.
  size_t longest_line() const { return free_generation_ ? kFreeLongestLine : kOldLongestLine; }
  bool free_generation() const { return free_generation_; }
  bool stopped() const { return stopped_; }
  // For a message: what was sent last and what came back.
  const std::string& problem() const { return problem_; }

 private:
  enum class Prompt : uint8_t { kNone, kClosed, kCommand, kValue };

  // Sends a line with its CR, unless `may_stop` and a signal was noted.
  bool Send(std::string_view text, bool may_stop);
  std::optional<Reply> Exchange(std::string_view command, bool may_stop, Patience patience);
  // Reads until a prompt ends what came, waiting `first_wait_ms` for the
  // first byte and `gap_ms` for each after it; kNone when DEBUG fell silent.
  Prompt ReadToPrompt(std::string& received, int first_wait_ms, int gap_ms);
  Prompt AwaitPrompt(std::string& received, Patience patience, bool& nudged);
  // What came back made a reply: the echo and the line ends taken off.
  Reply ReplyOf(std::string_view command, std::string_view received, bool value_prompt);
  void NoteProblem(std::string_view command, std::string_view received, std::string_view why);

  Line& line_;
  bool free_generation_ = false;
  bool stopped_ = false;
  std::string problem_;
};

}  // namespace line
