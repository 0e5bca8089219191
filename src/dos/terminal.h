// The terminal protocol: the text screen shown on a Linux terminal (code page
// 437 as UTF-8 glyphs, light grey on black, the last row kept free), the
// cursor report, raw transfer, and the keyboard's buffer and key wait. While
// the run owns the terminal, output queued when the interrupt key is pressed
// is kept (NOFLSH), so that a row is shown whole or not at all.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/console_writer.h"
#include "dos/errno_codes.h"

namespace dos {

// The terminal's own colours again.
inline constexpr std::string_view kNormalColours = "\x1b[0m";

// The column (0-based) of an answer to the cursor query, which must be
// exactly ESC [ row ; column R with one to four digits each, both from 1.
std::optional<int> CursorReportColumn(std::string_view answer);

// The terminal's own conventions, which win over the screen's: no colour
// where the user asked for none (NO_COLOR set and not empty), and no escape
// sequence at all on a terminal that understands none (TERM=dumb): plain
// lines, no cursor query, no row kept free.
struct TerminalConventions {
  bool colour = true;
  bool escapes = true;
};

// The conventions from the two environment variables that say them, the only
// ones the program reads.
TerminalConventions ConventionsFromEnvironment();

class Terminal {
 public:
  // What the screen gets goes out through `writer`.
  Terminal(TerminalConventions conventions, ConsoleWriter& writer) : conventions_(conventions), writer_(writer) {}
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool ScreenAvailable() { return ScreenDescriptor() >= 0; }
  // TIOCGWINSZ, 80 when unknown.
  int Columns();
  // Asks the terminal where the cursor is; 0 when it does not answer
  // promptly or input was already waiting. Bytes that are not the answer are
  // kept as typed ahead.
  int CursorColumn();
  void Show(std::string_view cp437_text);
  void NextRow();
  // Where the standard output is this terminal: output queued when the
  // interrupt key is pressed is kept from now on (NOFLSH), so that nothing
  // the run writes after it, "*Break*" included, is lost to the key's flush.
  void KeepQueuedOutput();
  // Writes what Show and NextRow gathered; done before anything else reaches
  // the standard output or the program waits for input.
  void Flush();

  // Bytes typed ahead of the cursor report, for a read of that terminal.
  size_t TakeTypedAhead(int fd, uint8_t* buffer, size_t count);
  void FlushKeyboard();
  // One key, not echoed; a break key press counts as the key.
  void WaitForKey();

  // No line editing, no echo, no translation either way, but the interrupt
  // key still raises its signal.
  DosReport EnterRawTransfer(int fd);
  // A terminal or serial port the program set up goes back as it was.
  void LeaveRawTransfer(int fd);

  // The colours reset (always, once the screen was written: a terminal that
  // lags behind may have lost the last reset to the break key), everything
  // written, the terminal modes put back and the descriptors this object
  // opened closed.
  void Restore();

 private:
  int KeyboardDescriptor();
  int ScreenDescriptor();
  // At the first text: the queued output kept on the break key, and whether
  // there is a last row to keep free.
  void TakeOver();
  // The mode the terminal behind fd has while the run owns it and no channel
  // has set it up otherwise: the user's, with NOFLSH once output is kept.
  bool OwnedMode(int fd, struct termios& mode);
  // The mode the run has given the terminal now (raw transfer while CON is
  // read, say), which a passing change such as the cursor query puts back.
  bool CurrentMode(int fd, struct termios& mode);

  // Whether the screen gets colours, and the kept-free row's moves.
  bool WritesColours() const { return conventions_.colour && conventions_.escapes; }

  TerminalConventions conventions_;
  ConsoleWriter& writer_;
  int keyboard_descriptor_ = -2;  // -2: not looked for yet; -1: there is none
  int screen_descriptor_ = -2;
  bool screen_touched_ = false;
  bool output_kept_ = false;  // NOFLSH on the screen's terminal
  // Sets NOFLSH on the screen's terminal, over the mode the run gave it.
  void SetNoFlush();
  bool keep_last_row_free_ = true;
  bool colour_on_ = false;
  std::string pending_;
  std::string typed_ahead_;
};

}  // namespace dos
