// Full drive-and-path names built from disk names.
#include "channels/file_names.h"

#include "channels/failure.h"
#include "dos/ascii.h"

namespace hexscrib {
namespace {

constexpr size_t kBaseNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool IsBadNameCharacter(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20) return true;
  static constexpr std::string_view kBad = "\"+,:;<=>[]|";
  return kBad.find(ch) != std::string_view::npos;
}

// Builds the full name one character at a time, with the part-by-part rules.
class FullNameBuilder {
 public:
  explicit FullNameBuilder(Runtime& runtime) : runtime_(runtime) {}

  void Store(char ch) {
    if (full_.size() + 1 > kMaxFullNameLength) Fail();
    full_.push_back(ch);
  }
  void StoreText(std::string_view text) {
    for (const char ch : text) Store(ch);
  }
  // Called once the drive, its colon, the root separator and any current
  // directory are stored.
  void BeginParts() { StartPart(); }

  void TakeCharacter(char ch) {
    if (IsSeparator(ch)) {
      if (leading_dots_ > 0) {
        RemoveDotsPart();
      } else {
        Store(ch);
      }
      StartPart();
      return;
    }
    if (leading_dots_ > 0) {
      if (ch != '.' || leading_dots_ == 2) Fail();
      ++leading_dots_;
      Store(ch);
      return;
    }
    if (ch == '.') {
      if (base_length_ == 0) {
        leading_dots_ = 1;
      } else {
        if (in_extension_) Fail();
        in_extension_ = true;
      }
      Store(ch);
      return;
    }
    if (IsBadNameCharacter(ch)) Fail();
    if (ch == '*' || ch == '?') wildcard_ = true;
    if (!in_extension_) {
      if (base_length_ < kBaseNameLength) {
        Store(ch);
        ++base_length_;
        return;
      }
      Store('.');
      in_extension_ = true;
    }
    if (extension_length_ < kExtensionLength) {
      Store(ch);
      ++extension_length_;
    }
  }

  // A last part "." or ".." counts as if a separator followed it.
  NormalisedName Finish() {
    if (leading_dots_ > 0) {
      RemoveDotsPart();
      StartPart();
    }
    return NormalisedName{full_, wildcard_};
  }

 private:
  // Drive letter, colon and the root separator.
  static constexpr size_t kRootLength = 3;

  [[noreturn]] void Fail() { RaiseFailure(runtime_, err::kBadFileName); }

  void StartPart() {
    part_start_ = full_.size();
    leading_dots_ = 0;
    base_length_ = 0;
    extension_length_ = 0;
    in_extension_ = false;
    wildcard_ = false;
  }

  // "." goes with its separator; ".." takes the part in front of it along.
  void RemoveDotsPart() {
    full_.erase(part_start_);
    if (leading_dots_ == 1) return;
    if (full_.size() <= kRootLength) Fail();
    size_t cut = full_.size() - 1;  // the separator that ends the part in front
    while (cut > kRootLength && !IsSeparator(full_[cut - 1])) --cut;
    full_.erase(cut);
  }

  Runtime& runtime_;
  std::string full_;
  size_t part_start_ = 0;
  int leading_dots_ = 0;
  size_t base_length_ = 0;
  size_t extension_length_ = 0;
  bool in_extension_ = false;
  bool wildcard_ = false;
};

}  // namespace

NormalisedName NormaliseFileName(Runtime& runtime, std::string_view name) {
  FullNameBuilder builder(runtime);
  std::string_view rest = name;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = dos::AsciiUpper(name[0]);
    rest = name.substr(2);
  } else {
    drive = static_cast<char>('A' + runtime.dos.CurrentDrive());
  }
  builder.Store(drive);
  builder.Store(':');
  if (rest.empty() || !IsSeparator(rest.front())) {
    std::string directory;
    const auto drive_number = static_cast<uint8_t>(static_cast<unsigned char>(drive) - 'A' + 1);
    if (!runtime.dos.CurrentDirectory(drive_number, directory).ok()) {
      RaiseFailure(runtime, err::kDeviceUnavailable);
    }
    builder.Store('\\');
    builder.StoreText(directory);
    if (!directory.empty() && directory.back() != '\\') builder.Store('\\');
  } else {
    builder.Store(rest.front());
    rest.remove_prefix(1);
  }
  builder.BeginParts();
  for (const char ch : rest) builder.TakeCharacter(dos::AsciiUpper(ch));
  return builder.Finish();
}

}  // namespace hexscrib
