#include "encoder/rows.h"

#include "channels/end_run.h"
#include "channels/failure.h"
#include "channels/output.h"

namespace hexscrib {

RowState row_state;

namespace {

constexpr int kOutFileChannel = 2;
constexpr std::string_view kLineEndTokens[] = {"0D ", "0A "};

void AddOne(int16_t& counter) {
  if (__builtin_add_overflow(counter, int16_t{1}, &counter)) RaiseFailure(err::kOverflow);
}

void AddOne(int32_t& counter) {
  if (__builtin_add_overflow(counter, int32_t{1}, &counter)) RaiseFailure(err::kOverflow);
}

// "E " + the row address + " " + the tokens. The multiplication wraps in 32
// bits; the addition of 100h is tested.
Text BuildERow() {
  const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(row_state.row_index) * 16u);
  int32_t address = 0;
  if (__builtin_add_overflow(scaled, static_cast<int32_t>(kFirstAddress), &address)) {
    RaiseFailure(err::kOverflow);
  }
  Text row("E ");
  row.Append(HexText(static_cast<uint32_t>(address)));
  row.Append(" ");
  row.Append(row_state.row_text.view());
  return row;
}

// Selecting OutFile, building the row and writing it are one step.
Text WriteRowToOutFile() {
  SelectOutputChannel(kOutFileChannel);
  Text row = BuildERow();
  WriteLine(row.view());
  return row;
}

void StartNextRow() {
  CheckBreak();
  AddOne(row_state.row_index);
  CheckBreak();
  row_state.row_text.Assign({});
  CheckBreak();
  row_state.row_fill = 0;
}

}  // namespace

std::string HexText(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string text;
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

void EncodeLine(std::string_view line) {
  for (const char ch : line) {
    CheckBreak();
    AddOne(row_state.row_fill);
    CheckBreak();
    AddOne(row_state.byte_total);
    CheckBreak();
    std::string token = HexText(static_cast<uint8_t>(ch));
    token.push_back(' ');
    row_state.row_text.Append(token);
    CheckBreak();
    if (row_state.row_fill == kTokensPerRow) {
      const Text row = WriteRowToOutFile();
      CheckBreak();
      WriteLine(row.view());
      StartNextRow();
    }
  }
  // A row completed by a line-end token goes to OutFile only.
  for (const std::string_view token : kLineEndTokens) {
    CheckBreak();
    row_state.row_text.Append(token);
    CheckBreak();
    AddOne(row_state.row_fill);
    CheckBreak();
    if (row_state.row_fill == kTokensPerRow) {
      WriteRowToOutFile();
      StartNextRow();
    }
    CheckBreak();
    AddOne(row_state.byte_total);
  }
}

void FinishRows() {
  CheckBreak();
  if (!row_state.row_text.empty()) {
    const Text row = WriteRowToOutFile();
    CheckBreak();
    WriteLine(row.view());
  }
  CheckBreak();
  row_state.row_text.Assign({});
}

}  // namespace hexscrib
