// The terminal protocol: the text screen shown on a Linux terminal (code page
// 437 as UTF-8 glyphs, light grey on black, the last row kept free), the
// cursor report, raw transfer, and the keyboard's buffer and key wait.
#pragma once

#include <string>
#include <string_view>

#include "dos/errno_codes.h"

namespace dos {

class Terminal {
 public:
  Terminal() = default;
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool ScreenAvailable() { return ScreenDescriptor() >= 0; }
  // TIOCGWINSZ, 80 when unknown.
  int Columns();
  // Asks the terminal where the cursor is; 0 when it does not answer promptly.
  int CursorColumn();
  void Show(std::string_view cp437_text);
  void NextRow();
  // Writes what Show and NextRow gathered; done before anything else reaches
  // the standard output or the program waits for input.
  void Flush();

  void FlushKeyboard();
  // One key, not echoed; a break key press counts as the key.
  void WaitForKey();

  // No line editing, no echo, no translation either way, but the interrupt
  // key still raises its signal. Off puts the saved settings back.
  static DosReport SetRawTransfer(int fd, bool raw);

  // The colours reset, everything written, the terminal modes put back and
  // the descriptors this object opened closed.
  void Restore();

 private:
  int KeyboardDescriptor();
  int ScreenDescriptor();

  int keyboard_descriptor_ = -2;  // -2: not looked for yet; -1: there is none
  int screen_descriptor_ = -2;
  bool screen_touched_ = false;
  bool colour_on_ = false;
  std::string pending_;
};

}  // namespace dos
