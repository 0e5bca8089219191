// An E row's address and values, or what refuses the row.
#include "check/entry_rows.h"

#include "check/command_text.h"

namespace check {
namespace {

void ReadEntryRow(std::string_view rest, std::string_view line_text, EntryRow& row) {
  row.refusal.reset();
  row.values.clear();
  RowWords words(rest);
  RowWord address;
  if (!words.Next(address)) {
    row.refusal = Refusal{FindingKind::kNoAddress, {}};
    return;
  }
  row.address_word = address.text;
  row.address = address.value;
  if (address.text.find(':') != std::string_view::npos) {
    row.refusal = Refusal{FindingKind::kNotFollowed, TrimBlanks(line_text)};  // a segment of its own
  } else if (!address.hex) {
    row.refusal = Refusal{FindingKind::kBadAddress, address.text};
  } else if (!address.IsNumber()) {
    row.refusal = Refusal{FindingKind::kFiveDigitAddress, address.text};
  } else if (words.AtEnd()) {
    // DEBUG shows the byte there and waits for a new value from the next line.
    row.refusal = Refusal{FindingKind::kAsksForBytes, address.text};
  } else {
    row.refusal = ReadByteValues(words.Rest(), line_text, row.values);
  }
}

}  // namespace

const EntryRow& EntryRowCache::Read(std::string_view rest, std::string_view line_text) {
  if (!held_ || rest.data() != rest_.data() || rest.size() != rest_.size()) {
    ReadEntryRow(rest, line_text, row_);
    rest_ = rest;
    held_ = true;
  }
  return row_;
}

}  // namespace check
