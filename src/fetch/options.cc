// Options through getopt_long; the checks of the operands after it.
#include "fetch/options.h"

#include "line/line.h"
#include "plumbing/option_reader.h"

namespace fetch {
namespace {

constexpr int kRtsCtsOption = 256;
constexpr int kStayOption = 257;
constexpr int kHelpOption = 258;
constexpr int kVersionOption = 259;

constexpr option kLongOptions[] = {
    {"baud", required_argument, nullptr, 'b'},
    {"rtscts", no_argument, nullptr, kRtsCtsOption},
    {"stay", no_argument, nullptr, kStayOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  plumbing::OptionReader reader(kProgramName, arguments, "b:", kLongOptions);
  Options options;
  for (int code = reader.Next(); code != -1; code = reader.Next()) {
    switch (code) {
      case kHelpOption:
        return {Action::kHelp, {}, {}};
      case kVersionOption:
        return {Action::kVersion, {}, {}};
      case kRtsCtsOption:
        options.rtscts = true;
        break;
      case kStayOption:
        options.stay = true;
        break;
      case 'b': {
        const std::optional<uint32_t> baud = line::ParseBaud(reader.argument());
        if (!baud) return UsageError(line::BaudRefused(reader.argument()));
        options.baud = *baud;
        break;
      }
      default:
        return UsageError({});  // told by getopt_long
    }
  }
  const std::vector<std::string> operands = reader.Operands();
  if (operands.empty()) return UsageError("missing LINE");
  if (operands.size() == 1) return UsageError("missing DOSNAME after '" + operands[0] + "'");
  if (operands.size() > 3) return UsageError("too many operands: '" + operands[3] + "'");
  options.line = operands[0];
  options.dos_name = operands[1];
  if (operands.size() == 3) {
    if (operands[2].empty()) return UsageError("FILE must not be empty");
    options.file = operands[2];
  }
  return {Action::kFetch, std::move(options), {}};
}

std::string HelpText() {
  return R"(Usage: hexscrib-fetch [OPTIONS] LINE DOSNAME [FILE]
Bring the file DOSNAME from a DOS machine to FILE through DEBUG on a serial
line: the program asks DEBUG for the file's bytes with D, checks them
against a sum that DEBUG's G runs over DOS memory, asks again for what came
wrong, and only then writes FILE. Nothing is written on DOS. On DOS, first
type
  MODE COM1:9600,N,8,1
  DEBUG < COM1 > COM1

LINE is a serial device or any terminal (/dev/ttyS0, /dev/ttyUSB0, a pty),
set raw, 8 data bits, no parity, one stop bit, and put back at the end;
tcp:HOST:PORT, an emulator's serial port that listens; or tcp-listen:PORT,
which waits on 127.0.0.1 for an emulator's serial port to connect.
DOSNAME is the file as DEBUG's N takes it (C:\GAMES\SAVE.DAT). FILE is by
default the last part of DOSNAME in lower case, here; - is the standard
output. An existing FILE is never touched.

  -b, --baud=N     the speed of a serial device (default 9600)
      --rtscts     hardware flow control (RTS/CTS) on a serial device
      --stay       leave DEBUG at its prompt at the end (no Q)
      --help       show this help and exit
      --version    show the version and exit

A name ending in .EXE or .HEX, which DEBUG loads as a program, must be
renamed on DOS first (REN PROG.EXE PROG.EX_).

Exit status:
  0  FILE was fetched, checked and written
  1  DOSNAME cannot be fetched: no such file on DOS, a device, a name DEBUG
     loads as a program, or a file too large for DOS memory
  2  a usage error, FILE existing or unwritable, the line failing, or DEBUG
     not answering or answering wrong (FILE then is not written)
An interrupt (Ctrl+C) stops the program before its next command, with
DEBUG at its prompt and nothing written; a signal that ends the program
ends it with 128 + the signal's number.
)";
}

}  // namespace fetch
