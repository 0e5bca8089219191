/*
 * Returns the expected usage screen as one string; its hex escapes each stand for a single byte
 * above the ASCII range, not for UTF-8 text.
 */
#include "support/usage_screen.h"

namespace testing_support {

std::string UsageScreenBytes() {
  return "\r\n"
         "  \xDC \xDC  HEXSCRIB.EXE v1.09[DOS/VDM] converts any ASCII file to a DEBUG script.\r\n"
         "  \xDC\xDC\xDF\xDF (c) 2026 the HEXSCRIB developers. Free to copy.\r\n"
         "   \xDF \xDF InFile is re-created if OutFile is passed through DEBUG.EXE.\r\n"
         "  Usage: HEXSCRIB InFile.ASC OutFile.DBG\r\n"
         "\r\n";
}

}  // namespace testing_support
