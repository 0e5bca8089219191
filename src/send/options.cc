// Options through getopt_long; the checks of the operands after it.
#include "send/options.h"

#include <charconv>

#include "line/line.h"
#include "plumbing/option_reader.h"

namespace send {
namespace {

// Options without a short letter get codes from 256 up, beyond the range of a character, so they
// cannot collide with 'n', 'b' or the '?' that getopt_long returns for an error.
constexpr int kRtsCtsOption = 256;
constexpr int kReplaceOption = 257;
constexpr int kStayOption = 258;
constexpr int kHelpOption = 259;
constexpr int kVersionOption = 260;
constexpr int kFastOption = 261;
constexpr int kPortBaseOption = 262;

// --name and --baud give back their short letters, so both spellings reach the same case in
// ParseArguments. The entry of zeros marks the table's end for getopt_long and must stay last.
constexpr option kLongOptions[] = {
    {"name", required_argument, nullptr, 'n'},
    {"baud", required_argument, nullptr, 'b'},
    {"rtscts", no_argument, nullptr, kRtsCtsOption},
    {"replace", no_argument, nullptr, kReplaceOption},
    {"stay", no_argument, nullptr, kStayOption},
    {"fast", no_argument, nullptr, kFastOption},
    {"port-base", required_argument, nullptr, kPortBaseOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// The options come back at their defaults. An empty message means that the user has already been
// told.
ParsedArguments UsageError(std::string error) { return {Action::kUsageError, {}, std::move(error)}; }

// A UART's base port in hexadecimal, as DOS programs give it: 3F8, 3F8h.
std::optional<uint16_t> ParsePortBase(std::string text) {
  // One suffix is dropped: "3F8h" becomes 3F8, while "3F8hh" keeps an h and is refused below. A
  // lone "h" leaves empty text, refused as well.
  if (text.ends_with('h') || text.ends_with('H')) text.pop_back();
  unsigned value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The number must use up the whole text, so "0x3F8" fails at the x. The limit FFF8h leaves room
  // for a UART's eight registers, the last at FFFFh. It is tested before the value is narrowed, so
  // 10000h is refused and does not wrap to 0.
  if (text.empty() || problem != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFF8) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

// Options are handled in the order given, and the first --help, --version or error settles the
// result with the rest unread. The operands are looked at only after all the options, so --help
// works without FILE and LINE.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  plumbing::OptionReader reader(kProgramName, arguments, "n:b:", kLongOptions);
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
      case kReplaceOption:
        options.replace = true;
        break;
      case kStayOption:
        options.stay = true;
        break;
      case kFastOption:
        options.fast = true;
        break;
      case kPortBaseOption: {
        const std::optional<uint16_t> base = ParsePortBase(reader.argument());
        // The message quotes the argument as typed, since ParsePortBase strips the suffix from its
        // own copy. A repeated --port-base or --baud is allowed, and the last one counts.
        if (!base) return UsageError("--port-base '" + reader.argument() + "' is no I/O port (3F8, 2F8, ...)");
        options.port_base = *base;
        break;
      }
      case 'b': {
        const std::optional<uint32_t> baud = line::ParseBaud(reader.argument());
        if (!baud) return UsageError(line::BaudRefused(reader.argument()));
        options.baud = *baud;
        break;
      }
      case 'n':
        // `name` is an optional, so a name already given can be told from none; a second one is
        // refused even if it is the same.
        if (options.name) return UsageError("--name may be given only once");
        if (reader.argument().empty()) return UsageError("--name needs a NAME that is not empty");
        options.name = reader.argument();
        break;
      default:
        return UsageError({});  // told by getopt_long
    }
  }
  const std::vector<std::string> operands = reader.Operands();
  if (operands.empty()) return UsageError("missing FILE");
  // A single operand is taken as FILE, so the one reported missing is LINE.
  if (operands.size() == 1) return UsageError("missing LINE after '" + operands[0] + "'");
  if (operands.size() > 2) return UsageError("too many operands: '" + operands[2] + "'");
  options.file = operands[0];
  options.line = operands[1];
  return {Action::kSend, std::move(options), {}};
}

std::string HelpText() {
  // The raw string is printed as it stands, line breaks included. The defaults and exit statuses
  // in it are plain text, so a change to either in the code has to be made here by hand.
  return R"(Usage: hexscrib-send [OPTIONS] FILE LINE
Deliver FILE to a DOS machine through DEBUG on a serial line: the program
talks to DEBUG one command at a time, checks every byte in DOS memory, sends
again what came wrong, and only then lets DEBUG write the file. A file
larger than 64 KB goes in one piece. On DOS, first type
  MODE COM1:9600,N,8,1
  DEBUG < COM1 > COM1

LINE is a serial device or any terminal (/dev/ttyS0, /dev/ttyUSB0, a pty),
set raw, 8 data bits, no parity, one stop bit, and put back at the end;
tcp:HOST:PORT, an emulator's serial port that listens; or tcp-listen:PORT,
which waits on 127.0.0.1 for an emulator's serial port to connect.

  -n, --name=NAME  the name DEBUG writes the file under (an 8.3 DOS name);
                   by default FILE's own name made a DOS name (upper case,
                   shortened to 8.3)
  -b, --baud=N     the speed of a serial device (default 9600)
      --rtscts     hardware flow control (RTS/CTS) on a serial device
      --replace    replace a file of that name on DOS; without it such a
                   file is left as it is and nothing is sent
      --stay       leave DEBUG at its prompt at the end (no Q)
      --fast       enter a small receiver with E and send the file as raw
                   bytes, about three times faster (DOS needs a real serial
                   port, at the speed MODE set)
      --port-base=HEX  the DOS side's UART for --fast (default 3F8, COM1)
      --help       show this help and exit
      --version    show the version and exit

A name ending in .EXE or .HEX, which DEBUG will not write, is written with
its last letter made _ (PROG.EX_), and the program gives the DOS command
that renames it. An empty FILE is written empty.

Exit status:
  0  FILE was delivered, checked in DOS memory and written by DEBUG
  1  FILE cannot be delivered as asked: too large for DOS memory, a name DOS
     cannot take, or a file of that name on DOS (without --replace)
  2  a usage error, FILE unreadable, the line failing, or DEBUG not
     answering or answering wrong (DEBUG then has written nothing)
An interrupt (Ctrl+C) stops the program before its next command, with
DEBUG at its prompt and nothing written; a signal that ends the program
ends it with 128 + the signal's number.
)";
}

}  // namespace send
