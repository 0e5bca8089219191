// What the fuzz targets share: a property check that stops the fuzzer, the
// failure a step delivered, the usage screen as it must reach the console,
// and the key under which the fake logs a full name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "channels/error_codes.h"
#include "channels/runtime.h"

namespace fuzzing {

// Prints the broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Broken(std::string_view property, std::string_view detail = {});

// The bytes as a C string literal's body, for the report of a broken property.
std::string Escaped(std::string_view bytes);

// The ErrorCode the step delivered to the current error destination, 0 when
// it completed; the failure is cleared again. A failure that could not be
// delivered breaks a property.
hexscrib::ErrorCode DeliveredCode(hexscrib::Runtime& runtime, const std::function<void()>& step);


// The fake's log names a full name in upper case, with backslashes, without
// trailing separators.
std::string FakeKey(std::string_view full_name);

}  // namespace fuzzing
