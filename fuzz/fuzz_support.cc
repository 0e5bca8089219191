/*
 * Turns a broken property into a readable report and an abort, and a runtime failure into a plain
 * code that a target can compare. A target runs a step through DeliveredCode, checks the result,
 * and passes Broken a detail built with Escaped. FakeKey puts a full name into the form found in
 * the fake's log.
 */
#include "fuzz_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "channels/failure.h"

namespace fuzzing {

void Broken(std::string_view property, std::string_view detail) {
  std::fprintf(stderr, "\nproperty broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  // Byte 1Ah followed by A comes out as \x1A""A, because C's \x takes in every hex digit behind
  // it.
  bool after_hex_escape = false;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool hex_digit = std::isxdigit(byte) != 0;
    if (byte < 0x20 || byte >= 0x7F) {
      text.append("\\x").push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0x0F]);
      after_hex_escape = true;
      continue;
    }
    // A hex digit right behind a hex escape would become part of it.
    if (after_hex_escape && hex_digit) text.append("\"\"");
    if (ch == '"' || ch == '\\') text.push_back('\\');
    text.push_back(ch);
    after_hex_escape = false;
  }
  return text + "\"";
}

hexscrib::ErrorCode DeliveredCode(hexscrib::Runtime& runtime, const std::function<void()>& step) {
  try {
    step();
  } catch (const hexscrib::DeliveredFailure&) {
    // The code is read before ResumeAt clears the failure, so the same runtime can take another
    // step.
    const hexscrib::ErrorCode code = hexscrib::PendingErrorCode(runtime);
    hexscrib::ResumeAt(runtime);
    return code;
  } catch (const hexscrib::UndeliverableFailure& failure) {
    Broken("a failure is delivered, not left undeliverable",
           "ErrorCode " + std::to_string(failure.code));
  }
  return hexscrib::err::kNone;
}

std::string FakeKey(std::string_view full_name) {
  std::string key;
  for (const char ch : full_name) {
    if (ch == '/') {
      key.push_back('\\');
    } else {
      key.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 0x20) : ch);
    }
  }
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

}  // namespace fuzzing
