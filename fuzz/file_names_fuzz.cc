// NormaliseFileName under any current directory DOS could report: every name
// either fails with 64 or 68, or gives a full name of at most 129 characters
// (drive, colon, a path from the root) that normalises to itself again; a
// wildcard that the last part keeps is marked.
//
// Input: one byte n, then n bytes of current directory, then the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "channels/failure.h"
#include "channels/file_names.h"
#include "dos/testing/fake_dos.h"
#include "front/program.h"
#include "fuzz_support.h"

namespace {

using fuzzing::Broken;

constexpr size_t kLongestDirectory = 64;

bool IsDosNameCharacter(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20 || (ch >= 'a' && ch <= 'z')) return false;
  return std::string_view("\"+,:;<=>[]|*?./\\").find(ch) == std::string_view::npos;
}

// One directory name as DOS stores it: one to eight characters, then
// optionally a dot and one to three characters, letters in upper case.
bool IsDosName(std::string_view part) {
  const size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (const char ch : base) {
    if (!IsDosNameCharacter(ch)) return false;
  }
  for (const char ch : extension) {
    if (!IsDosNameCharacter(ch)) return false;
  }
  return true;
}

// A current directory as function 47h reports it: no leading backslash,
// names separated by backslashes, empty for the root.
bool IsDosCurrentDirectory(std::string_view directory) {
  if (directory.size() > kLongestDirectory) return false;
  if (directory.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = directory.find('\\', start);
    if (!IsDosName(directory.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t directory_length = data[0];
  if (directory_length > input.size()) return 0;
  const std::string directory(input.substr(0, directory_length));
  const std::string name(input.substr(directory_length));
  if (!IsDosCurrentDirectory(directory)) return 0;

  dos::FakeDos fake;
  fake.SetCurrentDirectory(directory);
  fake.AddDrive('D', "");
  fake.AddDrive('E', directory);
  hexscrib::Program program(fake);
  hexscrib::Runtime& runtime = program.runtime;
  hexscrib::SetErrorDestination(runtime, hexscrib::ErrorDestination::kErrorReport);
  const auto context = [&] {
    return "directory " + fuzzing::Escaped(directory) + " name " + fuzzing::Escaped(name);
  };

  hexscrib::NormalisedName first;
  const hexscrib::ErrorCode code =
      fuzzing::DeliveredCode(runtime, [&] { first = hexscrib::NormaliseFileName(runtime, name); });
  if (code != hexscrib::err::kNone) {
    if (code != hexscrib::err::kBadFileName && code != hexscrib::err::kDeviceUnavailable) {
      Broken("a name fails only with 64 or 68", context() + " code " + std::to_string(code));
    }
    return 0;
  }
  const std::string& full = first.full_name;
  if (full.size() > hexscrib::kMaxFullNameLength) {
    Broken("a full name has at most 129 characters", context() + " gave " + fuzzing::Escaped(full));
  }
  if (full.size() < 3 || full[1] != ':' || !IsSeparator(full[2])) {
    Broken("a full name is a drive, a colon and a path from the root",
           context() + " gave " + fuzzing::Escaped(full));
  }

  hexscrib::NormalisedName again;
  const hexscrib::ErrorCode again_code =
      fuzzing::DeliveredCode(runtime, [&] { again = hexscrib::NormaliseFileName(runtime, full); });
  if (again_code != hexscrib::err::kNone || again.full_name != full) {
    Broken("a full name normalises to itself", context() + " gave " + fuzzing::Escaped(full) +
                                                   ", then code " + std::to_string(again_code) +
                                                   " and " + fuzzing::Escaped(again.full_name));
  }
  // A "*" or "?" that the last part keeps marks it.
  const std::string_view last_part = std::string_view(full).substr(full.find_last_of("\\/") + 1);
  const bool kept_wildcard = last_part.find_first_of("*?") != std::string_view::npos;
  if (kept_wildcard && !(first.wildcard_in_last_part && again.wildcard_in_last_part)) {
    Broken("a wildcard in the last part is marked", context() + " gave " + fuzzing::Escaped(full));
  }
  return 0;
}
