// The row encoder.
#include "encoder/rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "channels/break_check.h"
#include "channels/console.h"
#include "channels/failure.h"
#include "channels/output.h"

namespace hexscrib {
namespace {

// The two line-end tokens keep their leading zero; padded to four
// characters, as byte tokens are, so that each is copied as one word.
constexpr char kLineEndTokens[2][4] = {{'0', 'D', ' ', 0}, {'0', 'A', ' ', 0}};
constexpr size_t kLineEndTokenLength = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// HexText(b) and a space for every byte: two or three characters, padded to
// four so that a token is copied as one word, and above them the length, so
// that one load gives both.
constexpr uint64_t PackToken(char a, char b, char c, uint32_t length) {
  return std::bit_cast<uint32_t>(std::array<char, 4>{a, b, c, 0}) | uint64_t{length} << 32;
}

constexpr std::array<uint64_t, 256> MakeTokens() {
  std::array<uint64_t, 256> tokens{};
  for (int b = 0; b < 256; ++b) {
    tokens[b] = b < 16 ? PackToken(kHexDigits[b], ' ', 0, 2)
                       : PackToken(kHexDigits[b >> 4], kHexDigits[b & 0xF], ' ', 3);
  }
  return tokens;
}

constexpr std::array<uint64_t, 256> kTokens = MakeTokens();

uint32_t TokenChars(uint64_t token) { return static_cast<uint32_t>(token); }
size_t TokenLength(uint64_t token) { return static_cast<size_t>(token >> 32); }

// How many digits HexText(value) has.
size_t HexDigitCount(uint32_t value) {
  return value == 0 ? 1 : static_cast<size_t>(32 - std::countl_zero(value) + 3) / 4;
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

// An E row's address and length, "E " + the address + " " + the tokens.
struct ERowShape {
  uint32_t address = 0;
  size_t digit_count = 0;
  size_t length = 0;
};

// The shape of the row about to be built; false when its address passes
// 2^31 - 1. The multiplication wraps in 32 bits; the addition of 100h is tested.
bool ShapeERow(const RowState& rows, ERowShape& shape) {
  const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(rows.row_index) * 16u);
  int32_t address = 0;
  if (__builtin_add_overflow(scaled, static_cast<int32_t>(kFirstAddress), &address)) return false;
  shape.address = static_cast<uint32_t>(address);
  shape.digit_count = HexDigitCount(shape.address);
  shape.length = 2 + shape.digit_count + 1 + rows.row_text.size();
  return true;
}

// Whether the row can be built in one piece: built as "E ", the address, " "
// and the tokens appended in turn, the last of those steps holds the most room.
bool CanBuildAtOnce(const RowState& rows, const ERowShape& shape) {
  const size_t head = 2 + shape.digit_count + 1;
  return rows.e_row.empty() && rows.e_row.FitsInSteps(head + shape.length);
}

// The eight hexadecimal digits of `value`, the first of them in the lowest
// byte, worked out side by side: each nibble is spread into a byte of its
// own, then made a digit, 0 to 9 or A to F.
uint64_t EightHexDigits(uint32_t value) {
  uint64_t x = value;
  x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
  x = ((x & 0x0000FF000000FF00u) << 8) | (x & 0x000000FF000000FFu);
  x = ((x & 0x00F000F000F000F0u) << 4) | (x & 0x000F000F000F000Fu);
  // Now the lowest byte holds the last digit's value; 7 more for A to F.
  const uint64_t above_nine = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  const uint64_t digits = x + 0x3030303030303030u + above_nine * 7;
  return __builtin_bswap64(digits);
}

// The last `count` digits of `value`, as eight bytes whose first `count`
// in memory are the digits and the rest zeros.
uint64_t LastHexDigits(uint32_t value, size_t count) {
  uint64_t digits = EightHexDigits(value) >> (8 * (8 - count));
  if constexpr (std::endian::native == std::endian::big) digits = __builtin_bswap64(digits);
  return digits;
}

// "E ", the `count` digits of the address and " " at `at`, with eight bytes
// written at once for the digits: whatever follows them is written after.
void WriteRowHead(char* at, uint32_t address, size_t count) {
  const uint64_t digits = LastHexDigits(address, count);
  at[0] = 'E';
  at[1] = ' ';
  std::memcpy(at + 2, &digits, 8);
  at[2 + count] = ' ';
}

void BuildAtOnce(RowState& rows, const ERowShape& shape) {
  char* at = rows.e_row.unused();
  WriteRowHead(at, shape.address, shape.digit_count);
  // A row's tokens never pass 48 bytes; the whole 48 are copied at once.
  std::memcpy(at + 3 + shape.digit_count, rows.row_text.buffer(), kTokensPerRow * 3);
  rows.e_row.AppendWritten(shape.length);
}

// The E row into rows.e_row; fails with 6 when its address is out of range.
void BuildERow(Runtime& runtime, RowState& rows) {
  ERowShape shape;
  if (!ShapeERow(rows, shape)) RaiseFailure(runtime, err::kOverflow);
  if (CanBuildAtOnce(rows, shape)) [[likely]] {
    BuildAtOnce(rows, shape);
    return;
  }
  const uint64_t digits = LastHexDigits(shape.address, shape.digit_count);
  ShortText& e_row = rows.e_row;
  e_row.Assign("E ");
  e_row.Append({reinterpret_cast<const char*>(&digits), shape.digit_count});
  e_row.Append(" ");
  e_row.Append(rows.row_text.view());
}

// The quick way of the step below, taken when OutFile takes its lines in
// blocks and the row can be built in one piece: nothing but the writing of
// a full block can fail then, and that fails as the general way does. The
// row is left in rows.e_row, its line end behind it. False, with nothing
// done, otherwise.
bool WriteRowToOutFileQuickly(Runtime& runtime, RowState& rows) {
  ERowShape shape;
  if (!ShapeERow(rows, shape) || !CanBuildAtOnce(rows, shape)) return false;
  ChannelRecord* out_file = BlockChannel(runtime, kOutFileChannel);
  if (out_file == nullptr) return false;
  BuildAtOnce(rows, shape);
  PutLineInBlocks(runtime, *out_file, rows.e_row.ViewWithLineEnd());
  return true;
}

// Selecting OutFile, building the row and writing it are one step.
void WriteRowToOutFile(Runtime& runtime, RowState& rows) {
  if (WriteRowToOutFileQuickly(runtime, rows)) return;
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
// failing: ByteTotal stays in range, the row's text stays short, and the
// storage has room for every token appended one by one (each append takes
// the new length's room before the old length's is given back).
bool CanTakeQuickly(const RowState& rows, size_t count) {
  const size_t length = rows.row_text.size() + 3 * count;
  const size_t longest_step = 2 * length;
  return static_cast<int64_t>(rows.byte_total) + static_cast<int64_t>(count) <= INT32_MAX &&
         length <= ShortText::kCapacity && rows.row_text.FitsInSteps(longest_step);
}

// The byte's token at `at`, four bytes written; returns where it ends.
char* PutToken(char* at, uint8_t byte) {
  const uint64_t token = kTokens[byte];
  const uint32_t chars = TokenChars(token);
  std::memcpy(at, &chars, 4);
  return at + TokenLength(token);
}

// The steps of `bytes`, none of which can fail and of which at most the last
// completes a row (the caller then writes it): every break check is made,
// the tokens gather in a buffer and join the row's text at once, which ends
// in the same state as appending them one by one.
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
    end = PutToken(end, *byte);
  }
  rows.row_text.AppendWritten(static_cast<size_t>(end - tokens));
  rows.row_fill = static_cast<int16_t>(rows.row_fill + bytes.size());
  rows.byte_total = static_cast<int32_t>(rows.byte_total + static_cast<int32_t>(bytes.size()));
}

// A row completed by a byte's token: to OutFile, then to the console. When
// the console line is one write to the standard output, the row goes there
// with its line end in one piece, as the console would write it.
void WriteByteRow(Runtime& runtime, RowState& rows) {
  WriteRowToOutFile(runtime, rows);
  CheckBreak(runtime);
  if (ConsoleTakesLineWhole(runtime.console)) {
    WriteStandardOutputLineAndEnd(runtime, rows.e_row.ViewWithLineEnd());
  } else {
    WriteLine(runtime, rows.e_row.view());
  }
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
  char* const at = rows.row_text.unused();
  rows.row_text.AppendWritten(static_cast<size_t>(PutToken(at, static_cast<uint8_t>(ch)) - at));
  CheckBreak(runtime);
  if (rows.row_fill == kTokensPerRow) WriteByteRow(runtime, rows);
}

// The two line-end tokens where neither completes a row and none of their
// steps can fail: their eight break checks are made together, as nothing is
// written between them, and both tokens join the row's text at once, which
// ends in the same state as appending them one by one. False, with nothing
// done, when they must go step by step, as when a break is noted.
bool AddLineEndQuickly(Runtime& runtime, RowState& rows) {
  ShortText& row_text = rows.row_text;
  const size_t length = row_text.size() + 2 * kLineEndTokenLength;
  // The second append holds the new length while the old one is held.
  const size_t longest_step = length + (length - kLineEndTokenLength);
  if (rows.row_fill < 0 || rows.row_fill > kTokensPerRow - 3 || rows.byte_total > INT32_MAX - 2 ||
      length > ShortText::kCapacity || !row_text.FitsInSteps(longest_step)) {
    return false;
  }
  const volatile std::sig_atomic_t* flag = runtime.breaks.flag;
  std::sig_atomic_t noted = 0;
  for (int check = 0; check < 8; ++check) noted |= *flag;
  if (noted != 0) return false;
  char* at = row_text.unused();
  std::memcpy(at, kLineEndTokens[0], kLineEndTokenLength);
  std::memcpy(at + kLineEndTokenLength, kLineEndTokens[1], kLineEndTokenLength);
  row_text.AppendWritten(2 * kLineEndTokenLength);
  rows.row_fill = static_cast<int16_t>(rows.row_fill + 2);
  rows.byte_total += 2;
  return true;
}

}  // namespace

std::string HexText(uint32_t value) {
  const size_t count = HexDigitCount(value);
  const uint64_t digits = LastHexDigits(value, count);
  return std::string(reinterpret_cast<const char*>(&digits), count);
}

// Kept out of the run driver's loop: inlined there, among everything else the
// loop keeps in registers, the token loop's pointers would go to memory, and
// each byte would wait on the one before.
[[gnu::noinline]] void EncodeLine(Runtime& runtime, RowState& rows, std::string_view line) {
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
  if (AddLineEndQuickly(runtime, rows)) return;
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
