// The row encoder.
#include "encoder/rows.h"

#include "channels/break_check.h"
#include "channels/failure.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

constexpr std::string_view kLineEndTokens[] = {"0D ", "0A "};

void AddOne(Runtime& runtime, int16_t& counter) {
  if (__builtin_add_overflow(counter, int16_t{1}, &counter)) RaiseFailure(runtime, err::kOverflow);
}

void AddOne(Runtime& runtime, int32_t& counter) {
  if (__builtin_add_overflow(counter, int32_t{1}, &counter)) RaiseFailure(runtime, err::kOverflow);
}

// "E " + the row address + " " + the tokens. The multiplication wraps in 32
// bits; the addition of 100h is tested.
Text BuildERow(Runtime& runtime, const RowState& rows) {
  const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(rows.row_index) * 16u);
  int32_t address = 0;
  if (__builtin_add_overflow(scaled, static_cast<int32_t>(kFirstAddress), &address)) {
    RaiseFailure(runtime, err::kOverflow);
  }
  Text row(rows.row_text.storage(), "E ");
  row.Append(HexText(static_cast<uint32_t>(address)));
  row.Append(" ");
  row.Append(rows.row_text.view());
  return row;
}

// Selecting OutFile, building the row and writing it are one step.
Text WriteRowToOutFile(Runtime& runtime, const RowState& rows) {
  SelectOutputChannel(runtime, kOutFileChannel);
  Text row = BuildERow(runtime, rows);
  WriteLine(runtime, row.view());
  return row;
}

// The break check comes before every step, as the key is polled between
// statements on DOS; a break therefore never cuts a line in two.
void StartNextRow(Runtime& runtime, RowState& rows) {
  CheckBreak(runtime);
  AddOne(runtime, rows.row_index);
  CheckBreak(runtime);
  rows.row_text.Assign({});
  CheckBreak(runtime);
  rows.row_fill = 0;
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

void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line) {
  for (const char ch : line) {
    CheckBreak(runtime);
    AddOne(runtime, rows.row_fill);
    CheckBreak(runtime);
    AddOne(runtime, rows.byte_total);
    CheckBreak(runtime);
    std::string token = HexText(static_cast<uint8_t>(ch));
    token.push_back(' ');
    rows.row_text.Append(token);
    CheckBreak(runtime);
    if (rows.row_fill == kTokensPerRow) {
      const Text row = WriteRowToOutFile(runtime, rows);
      CheckBreak(runtime);
      WriteLine(runtime, row.view());
      StartNextRow(runtime, rows);
    }
  }
  // A row completed by a line-end token goes to OutFile only.
  for (const std::string_view token : kLineEndTokens) {
    CheckBreak(runtime);
    rows.row_text.Append(token);
    CheckBreak(runtime);
    AddOne(runtime, rows.row_fill);
    CheckBreak(runtime);
    if (rows.row_fill == kTokensPerRow) {
      WriteRowToOutFile(runtime, rows);
      StartNextRow(runtime, rows);
    }
    CheckBreak(runtime);
    AddOne(runtime, rows.byte_total);
  }
}

void FinishRows(Runtime& runtime, RowState& rows) {
  CheckBreak(runtime);
  if (!rows.row_text.empty()) {
    const Text row = WriteRowToOutFile(runtime, rows);
    CheckBreak(runtime);
    WriteLine(runtime, row.view());
  }
  CheckBreak(runtime);
  rows.row_text.Assign({});
}

}  // namespace hexscrib
