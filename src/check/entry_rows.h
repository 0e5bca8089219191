// What an E line asks DEBUG to do, read once for both generations, for the
// files of the model of DEBUG alone (debug_model.cc and the files it is made
// of).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "check/row_words.h"

namespace check {

// What an E line asks for, the same for every generation that reads the same
// text: a refusal (DEBUG asking for the bytes counts as one), or an address
// and the values to store there.
struct EntryRow {
  std::optional<Refusal> refusal;
  std::string_view address_word;
  uint32_t address = 0;
  std::vector<uint8_t> values;
};

// The E row read last, kept by where its text lies in the script: both
// generations read a line of up to 79 characters as the same text, and the
// second one takes the row as the first one read it. Views into the one
// script that start at the same place and are as long hold the same text.
class EntryRowCache {
 public:
  // `rest` follows the E; `line_text` is the whole line.
  const EntryRow& Read(std::string_view rest, std::string_view line_text);

 private:
  bool held_ = false;
  std::string_view rest_;
  EntryRow row_;
};

}  // namespace check
