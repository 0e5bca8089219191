// Any bytes as the raw command tail: ReadCommandText and SplitCommandText give
// the names that the tail rules below give, or the usage screen exactly when
// those rules say so; and a whole run on that tail either shows the usage
// screen alone with status 2, or probes OutFile before any other open.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/failure.h"
#include "channels/file_names.h"
#include "dos/testing/fake_dos.h"
#include "front/command_line.h"
#include "front/program.h"
#include "front/run_driver.h"
#include "fuzz_support.h"
#include "support/usage_screen.h"

namespace {

using fuzzing::Broken;

// The longest tail the platform passes on, and a bound that keeps every
// input well inside a text's limit.
constexpr size_t kLongestTail = 126;
constexpr size_t kLongestInput = 4096;

struct Names {
  std::string in_file;
  std::string out_file;
  bool operator==(const Names&) const = default;
};

// Leading spaces go, the copy stops at CR or NUL, a to z become A to Z.
std::string ModelCommandText(std::string_view raw) {
  std::string text;
  bool leading = true;
  for (const char ch : raw) {
    if (ch == '\r' || ch == '\0') break;
    if (leading && ch == ' ') continue;
    leading = false;
    text.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
  }
  return text;
}

// Tabs count as blanks; InFile is what stands before the first blank and
// must not be empty (it is when a tab came first); OutFile is everything
// behind that blank, trimmed of blanks at both ends, and must not be empty.
std::optional<Names> ModelSplit(std::string text) {
  for (char& ch : text) {
    if (ch == '\t') ch = ' ';
  }
  const size_t blank = text.find(' ');
  if (blank == std::string::npos || blank == 0) return std::nullopt;
  size_t first = blank;
  size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  if (first == last) return std::nullopt;
  return Names{text.substr(0, blank), text.substr(first, last - first)};
}

bool IsNamedDevice(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                  "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return false;
  std::string first_four(name.substr(0, 4));
  for (char& ch : first_four) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  }
  for (const std::string_view device : kDevices) {
    if (first_four == device) return true;
  }
  return false;
}

// The name the fake logs when a disk name is opened, or nullopt when the
// name never reaches an open (a named device, a bad name, a wildcard).
std::optional<std::string> OpenedKey(const std::string& name) {
  if (IsNamedDevice(name)) return std::nullopt;
  dos::FakeDos fake;
  hexscrib::Program program(fake);
  hexscrib::SetErrorDestination(program.runtime, hexscrib::ErrorDestination::kErrorReport);
  hexscrib::NormalisedName normalised;
  const hexscrib::ErrorCode code = fuzzing::DeliveredCode(
      program.runtime, [&] { normalised = hexscrib::NormaliseFileName(program.runtime, name); });
  if (code != hexscrib::err::kNone || normalised.wildcard_in_last_part) return std::nullopt;
  return fuzzing::FakeKey(normalised.full_name);
}

void CheckSplit(const std::string& raw) {
  dos::FakeDos fake;
  hexscrib::Program program(fake);
  const hexscrib::Text command_text = hexscrib::ReadCommandText(program.texts, raw);
  const std::string expected_text = ModelCommandText(raw);
  if (command_text.view() != expected_text) {
    Broken("ReadCommandText follows the tail rules",
           "tail " + fuzzing::Escaped(raw) + " gave " + fuzzing::Escaped(command_text.view()));
  }

  const std::optional<Names> expected = ModelSplit(expected_text);
  std::optional<Names> got;
  const auto split = hexscrib::SplitCommandText(program.texts, command_text.view());
  if (split) got = Names{std::string(split->in_file.view()), std::string(split->out_file.view())};
  if (got != expected) {
    Broken("SplitCommandText follows the tail rules",
           "tail " + fuzzing::Escaped(raw) + (got ? " gave names" : " gave the usage screen") +
               (got ? " " + fuzzing::Escaped(got->in_file) + " " + fuzzing::Escaped(got->out_file)
                    : std::string()));
  }
}

void CheckRun(const std::string& raw) {
  dos::FakeDos fake;
  const int status = hexscrib::RunProgram(fake, {raw});
  const std::optional<Names> names =
      raw.size() > kLongestTail ? std::nullopt : ModelSplit(ModelCommandText(raw));
  if (!names) {
    if (status != 2) {
      Broken("a tail that cannot be split ends with status 2",
             "tail " + fuzzing::Escaped(raw) + " status " + std::to_string(status));
    }
    if (fake.standard_output() != testing_support::UsageScreenBytes()) {
      Broken(
          "a tail that cannot be split shows the usage screen alone",
          "tail " + fuzzing::Escaped(raw) + " console " + fuzzing::Escaped(fake.standard_output()));
    }
    return;
  }
  if (status != 0 && status != 1) {
    Broken("a split tail runs to completion or to a failure",
           "tail " + fuzzing::Escaped(raw) + " status " + std::to_string(status));
  }
  // The probe opens OutFile before anything else. A named device is probed
  // without a logged open (and may stop the run as existing); a bad name
  // fails the probe before any open, so InFile is the first name opened.
  if (IsNamedDevice(names->out_file)) return;
  std::optional<std::string> first_key = OpenedKey(names->out_file);
  if (!first_key) first_key = OpenedKey(names->in_file);
  if (!first_key) return;
  const std::vector<dos::FakeEvent> opens = fake.CallsOf(dos::FakeCall::kOpen);
  if (opens.empty() || opens.front().name != *first_key ||
      opens.front().access != dos::Access::kRead) {
    Broken("the first open reads OutFile (the probe), or InFile when OutFile is no disk name",
           "tail " + fuzzing::Escaped(raw) + " expected " + fuzzing::Escaped(*first_key) +
               " first open " + (opens.empty() ? "none" : fuzzing::Escaped(opens.front().name)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLongestInput) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  CheckSplit(raw);
  // One argument holds the whole tail; a tail can hold no CR or LF.
  if (raw.find_first_of("\r\n") == std::string::npos) CheckRun(raw);
  return 0;
}
