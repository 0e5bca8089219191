// The DOS services the program is written against. Everything above this
// interface speaks DOS: handles, DOS error codes, device information bits and
// drive-and-path names. LinuxDos maps them onto Linux; FakeDos stands in for
// tests that need failures Linux cannot produce on demand.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_codes.h"

namespace dos {

using Handle = uint16_t;

inline constexpr Handle kStdInput = 0;
inline constexpr Handle kStdOutput = 1;

// What one call reports.
struct Status {
  enum class Kind : uint8_t {
    kOk,
    kRefused,   // the call failed; code is the system error code (AX)
    kCritical,  // the critical-error callback fired; code is its error code
    kBreak,     // a wait on a terminal was cut short by the break key
  };
  // Four bytes without padding.
  Kind kind = Kind::kOk;
  // For kCritical: the failing device is a character device, not a disk.
  bool character_device = false;
  uint16_t code = 0;

  bool ok() const { return kind == Kind::kOk; }
  static constexpr Status Ok() { return {}; }
  static constexpr Status Refused(uint16_t code) { return {Kind::kRefused, false, code}; }
  static constexpr Status Critical(uint16_t code, bool character_device) {
    return {Kind::kCritical, character_device, code};
  }
  static constexpr Status Break() { return {Kind::kBreak, false, 0}; }
};

enum class Access : uint8_t { kRead = 0, kWrite = 1 };

// Serial line settings for a COM port; parity is one of N, E, O, S, M.
struct SerialSettings {
  uint32_t speed = 9600;
  char parity = 'N';
  uint8_t data_bits = 8;
  uint8_t stop_halves = 2;  // stop bits times two: 2, 3 (1.5) or 4
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  // 30h: the major version; extended errors exist from 3 on.
  virtual uint8_t MajorVersion() = 0;
  // 19h: the current drive, 0 = A.
  virtual uint8_t CurrentDrive() = 0;
  // 47h: the current directory of a drive (1 = A), without the drive and
  // without a leading backslash. Refused with 15 for a drive that does not exist.
  virtual Status CurrentDirectory(uint8_t drive, std::string& directory) = 0;

  // 3Dh and 3Ch. Names are full drive-and-path names.
  virtual Status Open(const std::string& full_name, Access access, Handle& handle) = 0;
  virtual Status Create(const std::string& full_name, uint8_t attributes, Handle& handle) = 0;
  // 3Fh and 40h. A write of zero bytes cuts the file at its current position.
  virtual Status Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) = 0;
  virtual Status Write(Handle handle, const uint8_t* buffer, uint16_t count,
                       uint16_t& written) = 0;
  // 42h with method 2 and offset 0.
  virtual Status SeekToEnd(Handle handle) = 0;
  // 3Eh.
  virtual Status Close(Handle handle) = 0;
  // 44h, subfunctions 00h and 01h.
  virtual Status GetDeviceInfo(Handle handle, uint16_t& info) = 0;
  virtual Status SetDeviceInfo(Handle handle, uint16_t info) = 0;
  // 59h: the extended error of the last failed call.
  virtual uint16_t ExtendedError() = 0;
  // 0Dh.
  virtual void ResetDisks() = 0;

  // The devices behind the program's own named devices.
  virtual Status OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) = 0;
  virtual Status OpenPrinter(int printer, Handle& handle) = 0;
  virtual Status OpenConsoleOutput(Handle& handle) = 0;

  // 06h: one character to the standard output, whatever the console route.
  virtual void ConsoleOutput(uint8_t ch) = 0;
  // 0Ch with 07h: empty the keyboard buffer, then wait for one key, no echo.
  virtual void FlushKeyboard() = 0;
  virtual void WaitForKey() = 0;
  virtual void Pause(int milliseconds) = 0;

  // 33h: break checking, and the program's own keyboard handler, which only
  // notes the break key for the next break check.
  virtual bool BreakChecking() = 0;
  virtual void SetBreakChecking(bool on) = 0;
  virtual void InstallKeyboardHandler() = 0;
  virtual bool TakeBreakRequest() = 0;
  // Not 0 while a break request may be pending: the break check reads it
  // before every step and asks TakeBreakRequest only when it is set, so the
  // check costs one load on the path where no break is pending.
  virtual const volatile std::sig_atomic_t* BreakFlag() = 0;
  // The signal that came from outside to end the process, 0 while none has.
  // The break check takes it as a break request; the run then ends without
  // "*Break*" and without the prompt, and RestoreAtEnd ends the process by it.
  virtual int EndingSignal() = 0;

  // The text screen: whether one can be reached at all, its columns, the
  // cursor's column (0-based; 0 when unknown), text shown at the cursor in
  // light grey on black, and the move to the start of the next row.
  virtual bool ScreenAvailable() = 0;
  virtual int ScreenColumns() = 0;
  virtual int CursorColumn() = 0;
  virtual void ShowOnScreen(std::string_view cp437_text) = 0;
  virtual void NextScreenRow() = 0;

  // Puts back everything changed since start: terminal modes, the screen's
  // colours, the break-checking state and the handlers.
  virtual void RestoreAtEnd() = 0;
};

}  // namespace dos
