// The row encoder.
#include "encoder/rows.h"

#include <array>
#include <cstdint>

#include "channels/break_check.h"
#include "channels/failure.h"
#include "channels/hex_text.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

constexpr std::array<Token, 256> MakeByteTokens() {
  std::array<Token, 256> tokens{};
  for (int b = 0; b < 256; ++b) {
    if (b < 16) {
      tokens[b] = Token{{kHexDigits[b], ' ', ' '}, 2};
    } else {
      tokens[b] = Token{{kHexDigits[b >> 4], kHexDigits[b & 0xF], ' '}, 3};
    }
  }
  return tokens;
}

constexpr std::array<Token, 256> kByteTokens = MakeByteTokens();

// The line-end tokens keep their leading zero.
constexpr Token kLineEndTokens[2] = {{{'0', 'D', ' '}, 3}, {{'0', 'A', ' '}, 3}};

void AddOne(Runtime& runtime, int16_t& counter) {
  if (__builtin_add_overflow(counter, int16_t{1}, &counter)) RaiseFailure(runtime, err::kOverflow);
}

void AddOne(Runtime& runtime, int32_t& counter) {
  if (__builtin_add_overflow(counter, int32_t{1}, &counter)) RaiseFailure(runtime, err::kOverflow);
}

// At most sixteen at once, as one addition: it fails exactly when one of
// the single additions would.
void AddCount(Runtime& runtime, int32_t& counter, size_t count) {
  if (__builtin_add_overflow(counter, static_cast<int32_t>(count), &counter)) {
    RaiseFailure(runtime, err::kOverflow);
  }
}

// Three characters are copied whatever the token's length: sixteen tokens,
// of which the last starts at most 45 bytes in, still fit.
char* PutToken(char* at, const Token& token) {
  at[0] = token.chars[0];
  at[1] = token.chars[1];
  at[2] = token.chars[2];
  return at + token.length;
}

// The pending row's address, RowIndex x 16 + 100h: the multiplication wraps
// in 32 bits, the addition fails with 6 past 2^31 - 1.
uint32_t RowAddress(Runtime& runtime, const RowState& rows) {
  const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(rows.row_index) * 16u);
  int32_t address = 0;
  if (__builtin_add_overflow(scaled, static_cast<int32_t>(kFirstAddress), &address)) {
    RaiseFailure(runtime, err::kOverflow);
  }
  return static_cast<uint32_t>(address);
}

// Selecting OutFile, building the row and writing it are one step; the
// break check comes before it. Returns the E row, still held for the console.
std::string_view WriteRowToOutFile(Runtime& runtime, RowState& rows) {
  CheckBreak(runtime);
  SelectOutputChannel(runtime, kOutFileChannel);
  const std::string_view e_row = rows.row_text.WithHead(RowAddress(runtime, rows));
  WriteLine(runtime, e_row);
  return e_row;
}

void WriteRowToBoth(Runtime& runtime, RowState& rows) {
  const std::string_view e_row = WriteRowToOutFile(runtime, rows);
  CheckBreak(runtime);
  WriteLine(runtime, e_row);
}

void StartNextRow(Runtime& runtime, RowState& rows) {
  AddOne(runtime, rows.row_index);
  rows.row_text.Clear();
  rows.row_fill = 0;
}

}  // namespace

void PendingRow::AppendByteTokens(std::string_view bytes) {
  char* at = bytes_ + end_;
  for (const char byte : bytes) at = PutToken(at, kByteTokens[static_cast<uint8_t>(byte)]);
  end_ = static_cast<size_t>(at - bytes_);
}

void PendingRow::AppendLineEndToken(const Token& token) {
  end_ = static_cast<size_t>(PutToken(bytes_ + end_, token) - bytes_);
}

std::string_view PendingRow::WithHead(uint32_t address) {
  size_t start = kHeadRoom - 1;
  bytes_[start] = ' ';
  do {
    bytes_[--start] = kHexDigits[address & 0xF];
    address >>= 4;
  } while (address != 0);
  bytes_[--start] = ' ';
  bytes_[--start] = 'E';
  return {bytes_ + start, end_ - start};
}

// A row completed by a byte's token goes to OutFile and to the console; one
// completed by a line-end token to OutFile only.
void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line) {
  while (!line.empty()) {
    // The bytes up to the end of the row are counted together: no line is
    // written among them, so a count that fails on one of them leaves what
    // it would leave failing at that byte. Counted and appended one by one
    // through the row's own fields, each byte waited on the store of the one
    // before (bench/README.md, "figures that stood in comments").
    const size_t room = static_cast<size_t>(kTokensPerRow - rows.row_fill);
    const std::string_view bytes = line.substr(0, room);
    line.remove_prefix(bytes.size());
    rows.row_fill = static_cast<int16_t>(rows.row_fill + bytes.size());
    AddCount(runtime, rows.byte_total, bytes.size());
    rows.row_text.AppendByteTokens(bytes);
    if (rows.row_fill == kTokensPerRow) {
      WriteRowToBoth(runtime, rows);
      StartNextRow(runtime, rows);
    }
  }
  for (const Token& token : kLineEndTokens) {
    rows.row_text.AppendLineEndToken(token);
    AddOne(runtime, rows.row_fill);
    if (rows.row_fill == kTokensPerRow) {
      WriteRowToOutFile(runtime, rows);
      StartNextRow(runtime, rows);
    }
    AddOne(runtime, rows.byte_total);
  }
}

void FinishRows(Runtime& runtime, RowState& rows) {
  if (!rows.row_text.empty()) WriteRowToBoth(runtime, rows);
  rows.row_text.Clear();
}

void PlaceRowsAt(RowState& rows, int32_t row_index, int32_t byte_total,
                 std::string_view pending_bytes) {
  // A sixteenth byte would overrun the row; a run writes the row before it.
  const std::string_view bytes = pending_bytes.substr(0, kTokensPerRow - 1);
  rows.row_text.Clear();
  rows.row_text.AppendByteTokens(bytes);
  rows.row_fill = static_cast<int16_t>(bytes.size());
  rows.row_index = row_index;
  rows.byte_total = byte_total;
}

}  // namespace hexscrib
