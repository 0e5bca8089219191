// DOS names: what a name may hold, and how a Linux name is made one.
#include "plumbing/dos_names.h"

#include <array>

namespace plumbing {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr std::string_view kAllowedMarks = "!#$%&'()-@^_`{}~";
constexpr std::array<std::string_view, 12> kDeviceNames = {"CON",  "NUL",  "PRN",  "AUX",  "COM1", "COM2",
                                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool AllowedInName(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || kAllowedMarks.find(ch) != std::string_view::npos;
}

// The allowed characters of `part`, in upper case, at most `most` of them.
std::string AllowedPart(std::string_view part, size_t most) {
  std::string kept;
  for (const char ch : part) {
    const char upper = UpperCase(ch);
    if (AllowedInName(upper) && kept.size() < most) kept.push_back(upper);
  }
  return kept;
}

// Why `part` cannot be a base or an extension of at most `most` characters;
// empty when it can.
std::string PartProblem(std::string_view part, size_t most, std::string_view what) {
  if (part.size() > most) return std::string(what) + " is longer than " + std::to_string(most) + " characters";
  for (const char ch : part) {
    if (!AllowedInName(ch)) return std::string(what) + " holds a character DOS does not allow in a name";
  }
  return {};
}

}  // namespace

bool IsDeviceName(std::string_view base) {
  for (const std::string_view device : kDeviceNames) {
    if (base == device) return true;
  }
  return false;
}

std::string UpperCased(std::string_view text) {
  std::string upper;
  for (const char ch : text) upper.push_back(UpperCase(ch));
  return upper;
}

std::string MakeDosName(std::string_view linux_name) {
  while (linux_name.starts_with('.')) linux_name.remove_prefix(1);
  const size_t dot = linux_name.rfind('.');
  std::string base = AllowedPart(linux_name.substr(0, dot), kBaseLength);
  const std::string extension =
      dot == std::string_view::npos ? std::string() : AllowedPart(linux_name.substr(dot + 1), kExtensionLength);
  if (base.empty()) base = "FILE";
  if (IsDeviceName(base)) base.push_back('_');
  return extension.empty() ? base : base + "." + extension;
}

std::optional<std::string> CheckedDosName(std::string_view name, std::string& why) {
  const std::string upper = UpperCased(name);
  const size_t dot = upper.find('.');
  const std::string base = upper.substr(0, dot);
  // A second dot is a character the extension may not hold.
  const std::string extension = dot == std::string::npos ? std::string() : upper.substr(dot + 1);
  why = base.empty() ? "a DOS name needs a base before its dot" : PartProblem(base, kBaseLength, "its base");
  if (why.empty()) why = PartProblem(extension, kExtensionLength, "its extension");
  if (why.empty() && IsDeviceName(base)) why = "it is the name of a DOS device";
  if (!why.empty()) return std::nullopt;
  // An empty extension is none: DOS takes "A." for "A".
  return extension.empty() ? base : upper;
}

std::optional<std::string> CheckedDosBase(std::string_view base, std::string& why) {
  const std::string upper = UpperCased(base);
  why = upper.empty() ? "the base name is empty" : PartProblem(upper, kBaseLength, "the base name");
  if (why.empty() && IsDeviceName(upper)) why = "it is the name of a DOS device";
  if (!why.empty()) return std::nullopt;
  return upper;
}

NameWritten NameDebugWrites(const std::string& dos_name) {
  if (!dos_name.ends_with(".EXE") && !dos_name.ends_with(".HEX")) return {dos_name, {}};
  std::string written = dos_name;
  written.back() = '_';
  return {written, "REN " + written + " " + dos_name};
}

}  // namespace plumbing
