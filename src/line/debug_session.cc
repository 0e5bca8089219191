// Prompts known by their place, never by their character alone: the text of
// a dump can hold '-' and ':'.
#include "line/debug_session.h"

#include <cstring>

#include "line/registers.h"
#include "plumbing/hex.h"
#include "plumbing/printable.h"
#include "plumbing/stop_signals.h"

namespace line {
namespace {

constexpr std::string_view kRefused = "^ Error";
constexpr std::string_view kFreeProcessor = "coprocessor";  // "286 without coprocessor"
// After the first prompt, what else is on its way (a prompt shown before the
// program came) is taken in for this long.
constexpr int kSettleMs = 200;
constexpr int kRetryMs = 1000;
// What DEBUG prints comes at the line's pace: a pause this long within a
// reply means a byte of it was lost.
constexpr int kGapMs = 2000;
// W and L wait on a disk, a floppy perhaps.
constexpr int kDiskMs = 300000;

bool EndsWithCommandPrompt(std::string_view text) {
  return text.ends_with('-') && (text.size() == 1 || text[text.size() - 2] == '\n');
}

bool IsHexDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

// "CX 0000  :" (the free generation) or "CX 0000\r\n:" (the old one).
bool EndsWithValuePrompt(std::string_view text) {
  if (!text.ends_with(':')) return false;
  text.remove_suffix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  if (text.size() < 7) return false;
  const std::string_view shown = text.substr(text.size() - 7);
  return shown[0] >= 'A' && shown[0] <= 'Z' && shown[1] >= 'A' && shown[1] <= 'Z' && shown[2] == ' ' &&
         IsHexDigit(shown[3]) && IsHexDigit(shown[4]) && IsHexDigit(shown[5]) && IsHexDigit(shown[6]);
}

// What a value at R's ':' prompt gets back: nothing, or, after a lost LF
// and the CR that stood in for it, the prompt it damaged; the same for the
// prompts DEBUG shows before a conversation begins.
bool IsEmptyAnswer(std::string_view text) {
  return text.find_first_not_of("\r\n-") == std::string_view::npos;
}

std::string_view WithoutLeadingLineEnd(std::string_view text) {
  if (text.starts_with("\r\n")) return text.substr(2);
  if (text.starts_with('\n') || text.starts_with('\r')) return text.substr(1);
  return text;
}

std::string_view WithoutTrailingLineEnd(std::string_view text) {
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool DebugSession::Send(std::string_view text, bool may_stop) {
  if (may_stop && plumbing::NotedSignal() != 0) {
    stopped_ = true;
    problem_ = "stopped by a signal before \"" + plumbing::Printable(text) + "\"";
    return false;
  }
  std::string line(text);
  line.push_back('\r');
  if (const int error = line_.Write(line); error != 0) {
    problem_ = "the line took no \"" + plumbing::Printable(text) + "\": " + std::strerror(error);
    return false;
  }
  return true;
}

bool DebugSession::Quit() { return Send("Q", true); }

DebugSession::Prompt DebugSession::ReadToPrompt(std::string& received, int first_wait_ms, int gap_ms) {
  char chunk[4096];
  int wait = first_wait_ms;
  while (true) {
    const Line::Got got = line_.Read(chunk, sizeof chunk, wait);
    if (got.closed || got.error != 0) return Prompt::kClosed;
    // Nothing within the wait: DEBUG fell silent.
    if (got.count == 0) return Prompt::kNone;
    received.append(chunk, got.count);
    if (EndsWithCommandPrompt(received)) return Prompt::kCommand;
    if (EndsWithValuePrompt(received)) return Prompt::kValue;
    wait = gap_ms;
  }
}

// A reply that stops short of its prompt: a byte of it, or the CR of the
// line sent, was lost on the way. A lone CR gives a prompt either way: an
// empty line at DEBUG's prompt does nothing, and a line that lacked its CR
// ends. What the lost byte did is for the caller's checks to find.
DebugSession::Prompt DebugSession::AwaitPrompt(std::string& received, Patience patience, bool& nudged) {
  nudged = false;
  if (patience == Patience::kDisk) return ReadToPrompt(received, kDiskMs, kDiskMs);
  const Prompt prompt = ReadToPrompt(received, kQuietMs, kGapMs);
  if (prompt != Prompt::kNone || line_.Write("\r") != 0) return prompt;
  nudged = true;
  const Prompt prompt_after = ReadToPrompt(received, kQuietMs, kGapMs);
  // A reply that was only slow is followed by DEBUG's answer to the CR: its
  // prompt is taken in here, not as the reply to the next command.
  if (prompt_after == Prompt::kCommand) {
    std::string late;
    ReadToPrompt(late, kGapMs, kGapMs);
  }
  return prompt_after;
}

Reply DebugSession::ReplyOf(std::string_view command, std::string_view received, bool value_prompt) {
  std::string_view text = received;
  text.remove_suffix(1);  // the prompt
  text = WithoutLeadingLineEnd(text);
  // The echo is the line sent and its line end: "W" is no echo of "Writing".
  const std::string_view after = text.starts_with(command) ? text.substr(command.size()) : std::string_view();
  if (!command.empty() && text.starts_with(command) &&
      (after.empty() || after.front() == '\r' || after.front() == '\n')) {
    text.remove_prefix(command.size());
    text = WithoutLeadingLineEnd(text);
  }
  if (!value_prompt) text = WithoutTrailingLineEnd(text);
  Reply reply;
  reply.text = std::string(text);
  reply.refused = text.find(kRefused) != std::string_view::npos;
  return reply;
}

void DebugSession::NoteProblem(std::string_view command, std::string_view received, std::string_view why) {
  problem_ = std::string(why) + " to \"" + plumbing::Printable(command) + "\"";
  if (!received.empty()) problem_ += ", after \"" + plumbing::Printable(received.substr(0, 200)) + "\"";
}

bool DebugSession::Start(int wait_ms) {
  // A CR each second: a line that has just come up may have lost the first.
  std::string received;
  Prompt prompt = Prompt::kNone;
  for (int waited = 0; prompt != Prompt::kCommand && waited < wait_ms; waited += kRetryMs) {
    if (!Send({}, true)) return false;
    prompt = ReadToPrompt(received, kRetryMs, kQuietMs);
  }
  if (prompt != Prompt::kCommand) {
    NoteProblem({}, received, prompt == Prompt::kClosed ? "the line closed" : "no prompt came");
    return false;
  }
  // More prompts may follow (one shown before, one for each CR): all taken.
  while (true) {
    std::string more;
    const Prompt prompt = ReadToPrompt(more, kSettleMs, kQuietMs);
    if (prompt != Prompt::kCommand) {
      // A prompt whose LF was lost is a prompt all the same.
      if (!IsEmptyAnswer(more)) {
        NoteProblem({}, more, "a reply without a prompt came");
        return false;
      }
      break;
    }
  }
  // M alone: the free generation tells the processor, every other refuses.
  const std::optional<Reply> processor = Command("M");
  if (!processor) return false;
  free_generation_ = !processor->refused && processor->text.find(kFreeProcessor) != std::string::npos;
  return true;
}

std::optional<Reply> DebugSession::Command(std::string_view command, Patience patience) {
  return Exchange(command, true, patience);
}

std::optional<Reply> DebugSession::Exchange(std::string_view command, bool may_stop, Patience patience) {
  if (!Send(command, may_stop)) return std::nullopt;
  std::string received;
  bool nudged = false;
  const Prompt prompt = AwaitPrompt(received, patience, nudged);
  if (prompt != Prompt::kCommand) {
    NoteProblem(command, received, prompt == Prompt::kValue ? "a prompt for a value came" : "no answer came");
    return std::nullopt;
  }
  return ReplyOf(command, received, false);
}

std::optional<Reply> DebugSession::RunReceiver(std::string_view command, std::string_view data, bool& ready) {
  ready = false;
  if (!Send(command, true)) return std::nullopt;
  // The echo of the command, then the ready byte; or the registers and the
  // prompt of a receiver that returned at once. No CR may be sent to nudge
  // here: the receiver would take it for data.
  std::string received;
  char chunk[4096];
  while (true) {
    const Line::Got got = line_.Read(chunk, sizeof chunk, received.empty() ? kQuietMs : kGapMs);
    if (got.closed || got.error != 0 || got.count == 0) {
      NoteProblem(command, received, got.count == 0 ? "no answer came" : "the line closed");
      return std::nullopt;
    }
    received.append(chunk, got.count);
    if (const size_t at = received.find(kReadyByte); at != std::string::npos) {
      ready = true;
      received.erase(0, at + 1);
      break;
    }
    if (EndsWithCommandPrompt(received)) return ReplyOf(command, received, false);
  }
  if (const int error = line_.Write(data); error != 0) {
    problem_ = "the line took no data after \"" + plumbing::Printable(command) + "\": " + std::strerror(error);
    return std::nullopt;
  }
  // The receiver returns once it has every byte, or after a pause: DEBUG
  // then shows the registers, however long the line took to carry the data.
  if (!EndsWithCommandPrompt(received) && ReadToPrompt(received, kDiskMs, kGapMs) != Prompt::kCommand) {
    NoteProblem(command, received, "no prompt came after the data");
    return std::nullopt;
  }
  return ReplyOf({}, received, false);
}

std::optional<uint16_t> DebugSession::SetRegister(std::string_view name, std::optional<uint16_t> value) {
  const std::string command = "R " + std::string(name);
  std::string received;
  Prompt prompt = Prompt::kNone;
  // A lost ':' and the CR that stood in for it leave the register as it was
  // and DEBUG at its prompt: R is asked once more.
  for (int attempt = 0; attempt < 2 && prompt != Prompt::kValue; ++attempt) {
    if (!Send(command, attempt == 0)) return std::nullopt;
    received.clear();
    bool nudged = false;
    prompt = AwaitPrompt(received, Patience::kPrompt, nudged);
    if (prompt != Prompt::kCommand || !nudged) break;
  }
  if (prompt != Prompt::kValue) {
    NoteProblem(command, received, "no prompt for a value came");
    return std::nullopt;
  }
  const Reply shown = ReplyOf(command, received, true);
  std::string_view text = shown.text;
  while (text.ends_with(' ') || text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  const std::optional<uint16_t> before =
      text.size() >= 4 ? ParseHexWord(text.substr(text.size() - 4)) : std::nullopt;
  const std::string value_text = value ? plumbing::Hex(*value) : std::string();
  if (!before || !text.starts_with(name)) {
    // DEBUG waits for a value all the same: an empty line keeps the register.
    Exchange({}, false, Patience::kPrompt);
    NoteProblem(command, received, "the register was not shown");
    return std::nullopt;
  }
  // The value belongs to the command: it is sent whatever signal came.
  const std::optional<Reply> after = Exchange(value_text, false, Patience::kPrompt);
  if (!after) return std::nullopt;
  if (after->refused || !IsEmptyAnswer(after->text)) {
    NoteProblem(value_text, after->text, "the value was not taken");
    return std::nullopt;
  }
  return before;
}

}  // namespace line
