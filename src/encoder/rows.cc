// The row encoder.
#include "encoder/rows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "channels/break_check.h"
#include "channels/failure.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

// The two line-end tokens keep their leading zero; padded to four
// characters, as byte tokens are, so that each is copied as one word.
constexpr char kLineEndTokens[2][4] = {{'0', 'D', ' ', 0}, {'0', 'A', ' ', 0}};
constexpr size_t kLineEndTokenLength = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// HexText(b) and a space for every byte: two or three characters, with a
// fourth for padding so that a token is copied as one word.
struct Token {
  char chars[4];
  uint32_t length;
};

constexpr std::array<Token, 256> MakeTokens() {
  std::array<Token, 256> tokens{};
  for (int b = 0; b < 256; ++b) {
    Token& token = tokens[b];
    if (b < 16) {
      token = {{kHexDigits[b], ' ', 0, 0}, 2};
    } else {
      token = {{kHexDigits[b >> 4], kHexDigits[b & 0xF], ' ', 0}, 3};
    }
  }
  return tokens;
}

constexpr std::array<Token, 256> kTokens = MakeTokens();

// Digits into the end of a buffer of eight; returns where they begin.
char* HexDigits(uint32_t value, char (&buffer)[8]) {
  char* start = buffer + sizeof buffer;
  do {
    *--start = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return start;
}

void AddOne(Runtime& runtime, int16_t& counter) {
  if (__builtin_add_overflow(counter, int16_t{1}, &counter)) [[unlikely]] {
    RaiseFailure(runtime, err::kOverflow);
  }
}

void AddOne(Runtime& runtime, int32_t& counter) {
  if (__builtin_add_overflow(counter, int32_t{1}, &counter)) [[unlikely]] {
    RaiseFailure(runtime, err::kOverflow);
  }
}

// "E " + the row address + " " + the tokens, into rows.e_row. The
// multiplication wraps in 32 bits; the addition of 100h is tested.
void BuildERow(Runtime& runtime, RowState& rows) {
  const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(rows.row_index) * 16u);
  int32_t address = 0;
  if (__builtin_add_overflow(scaled, static_cast<int32_t>(kFirstAddress), &address)) {
    RaiseFailure(runtime, err::kOverflow);
  }
  char buffer[8];
  const char* digits = HexDigits(static_cast<uint32_t>(address), buffer);
  const auto digit_count = static_cast<size_t>(buffer + sizeof buffer - digits);
  ShortText& e_row = rows.e_row;
  const std::string_view tokens = rows.row_text.view();
  // Built as "E ", the address, " " and the tokens are appended in turn;
  // the last of those steps holds the most room.
  const size_t head = 2 + digit_count + 1;
  const size_t total = head + tokens.size();
  if (!e_row.empty() || !e_row.FitsInSteps(head + total)) [[unlikely]] {
    e_row.Assign("E ");
    e_row.Append({digits, digit_count});
    e_row.Append(" ");
    e_row.Append(tokens);
    return;
  }
  char* at = e_row.unused();
  at[0] = 'E';
  at[1] = ' ';
  for (size_t i = 0; i < digit_count; ++i) at[2 + i] = digits[i];
  at[2 + digit_count] = ' ';
  // A row's tokens never pass 48 bytes; the whole 48 are copied at once.
  std::memcpy(at + head, rows.row_text.buffer(), kTokensPerRow * 3);
  e_row.AppendWritten(total);
}

// Selecting OutFile, building the row and writing it are one step.
void WriteRowToOutFile(Runtime& runtime, RowState& rows) {
  SelectOutputChannel(runtime, kOutFileChannel);
  BuildERow(runtime, rows);
  WriteLine(runtime, rows.e_row.view());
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

// Whether the next `count` bytes can be taken without one of their steps
// failing: ByteTotal stays in range, and the
// storage has room for every token appended one by one (each append takes
// the new length's room before the old length's is given back).
bool CanTakeQuickly(const RowState& rows, size_t count) {
  // Each token's append holds the new length while the old one is held.
  const size_t longest_step = 2 * (rows.row_text.size() + 3 * count);
  return static_cast<int64_t>(rows.byte_total) + static_cast<int64_t>(count) <= INT32_MAX &&
         rows.row_text.FitsInSteps(longest_step);
}

// The steps of `bytes`, none of which can fail and of which at most the last
// completes a row (the caller then writes it): every
// break check is made, the tokens gather in a buffer and join the row's text
// at once, which ends in the same state as appending them one by one.
void TakeQuickly(Runtime& runtime, RowState& rows, std::string_view bytes) {
  // Kept in registers: nothing the loop writes can change them.
  const volatile std::sig_atomic_t* flag = runtime.breaks.flag;
  const uint8_t* byte = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const last = byte + bytes.size();
  char* const tokens = rows.row_text.unused();
  char* end = tokens;
  for (; byte != last; ++byte) {
    // The checks before the row's count, ByteTotal, the token and the test
    // for a full row; nothing is written between them, so one test covers
    // the four reads, and a set flag is taken step by step.
    const std::sig_atomic_t a = *flag;
    const std::sig_atomic_t b = *flag;
    const std::sig_atomic_t c = *flag;
    const std::sig_atomic_t d = *flag;
    if ((a | b | c | d) != 0) [[unlikely]] {
      for (int step = 0; step < 4; ++step) CheckBreak(runtime);
      flag = runtime.breaks.flag;
    }
    const Token& token = kTokens[*byte];
    std::memcpy(end, token.chars, 4);
    end += token.length;
  }
  rows.row_text.AppendWritten(static_cast<size_t>(end - tokens));
  rows.row_fill = static_cast<int16_t>(rows.row_fill + bytes.size());
  rows.byte_total = static_cast<int32_t>(rows.byte_total + static_cast<int32_t>(bytes.size()));
}

// A row completed by a byte's token: to OutFile, then to the console.
void WriteByteRow(Runtime& runtime, RowState& rows) {
  WriteRowToOutFile(runtime, rows);
  CheckBreak(runtime);
  WriteLine(runtime, rows.e_row.view());
  StartNextRow(runtime, rows);
  rows.e_row.Assign({});
}

// One byte, step by step.
void TakeByte(Runtime& runtime, RowState& rows, char ch) {
  CheckBreak(runtime);
  AddOne(runtime, rows.row_fill);
  CheckBreak(runtime);
  AddOne(runtime, rows.byte_total);
  CheckBreak(runtime);
  const Token& token = kTokens[static_cast<uint8_t>(ch)];
  rows.row_text.AppendToken(token.chars, token.length);
  CheckBreak(runtime);
  if (rows.row_fill == kTokensPerRow) WriteByteRow(runtime, rows);
}

}  // namespace

std::string HexText(uint32_t value) {
  char buffer[8];
  const char* digits = HexDigits(value, buffer);
  return std::string(digits, static_cast<size_t>(buffer + sizeof buffer - digits));
}

void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line) {
  while (!line.empty()) {
    // The bytes up to the one that completes the row go the quick way when
    // none of their steps can fail; otherwise a byte at a time.
    const auto until_full = static_cast<size_t>(kTokensPerRow - rows.row_fill);
    const size_t quick = std::min(until_full, line.size());
    if (rows.row_fill >= 0 && rows.row_fill < kTokensPerRow && CanTakeQuickly(rows, quick)) {
      TakeQuickly(runtime, rows, line.substr(0, quick));
      line.remove_prefix(quick);
      if (rows.row_fill == kTokensPerRow) WriteByteRow(runtime, rows);
      continue;
    }
    TakeByte(runtime, rows, line.front());
    line.remove_prefix(1);
  }
  // A row completed by a line-end token goes to OutFile only.
  for (const auto& token : kLineEndTokens) {
    CheckBreak(runtime);
    rows.row_text.AppendToken(token, kLineEndTokenLength);
    CheckBreak(runtime);
    AddOne(runtime, rows.row_fill);
    CheckBreak(runtime);
    if (rows.row_fill == kTokensPerRow) {
      WriteRowToOutFile(runtime, rows);
      rows.e_row.Assign({});
      StartNextRow(runtime, rows);
    }
    CheckBreak(runtime);
    AddOne(runtime, rows.byte_total);
  }
}

void FinishRows(Runtime& runtime, RowState& rows) {
  CheckBreak(runtime);
  if (!rows.row_text.empty()) {
    WriteRowToOutFile(runtime, rows);
    CheckBreak(runtime);
    WriteLine(runtime, rows.e_row.view());
    rows.e_row.Assign({});
  }
  CheckBreak(runtime);
  rows.row_text.Assign({});
}

}  // namespace hexscrib
