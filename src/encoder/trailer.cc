// The script trailer and the completion report.
#include "encoder/trailer.h"

#include "channels/break_check.h"
#include "channels/hex_text.h"
#include "channels/output.h"
#include "encoder/program_texts.h"
#include "encoder/rows.h"

namespace hexscrib {
namespace {

// Writes the script's closing commands to OutFile and the console, and the completion report to
// the console alone. Each write has a CheckBreak ahead of it. The console writes select no
// channel, so they count on the selection made here not outlasting its one line.
void WriteToOutFile(Runtime& runtime, std::string_view line) {
  SelectOutputChannel(runtime, kOutFileChannel);
  WriteLine(runtime, line);
}

void WriteConsoleFirst(Runtime& runtime, std::string_view line) {
  CheckBreak(runtime);
  WriteLine(runtime, line);
  CheckBreak(runtime);
  WriteToOutFile(runtime, line);
}

void WriteOutFileFirst(Runtime& runtime, std::string_view line) {
  CheckBreak(runtime);
  WriteToOutFile(runtime, line);
  CheckBreak(runtime);
  WriteLine(runtime, line);
}

}  // namespace

void WriteTrailer(Runtime& runtime, TextStorage& texts, std::string_view in_file,
                  int32_t byte_total) {
  CheckBreak(runtime);
  // The line is built in the text storage and can fail there. Append takes the longer text's room
  // before giving the old back, so an InFile of 8 bytes needs 1 + 9 = 10 bytes for a moment.
  Text name_line(texts, "N");
  name_line.Append(in_file);
  // The first two lines reach the console before OutFile, the rest after it.
  WriteConsoleFirst(runtime, name_line.view());
  WriteConsoleFirst(runtime, "RCX");
  CheckBreak(runtime);
  // The cast keeps the 32 bits as they are: a total of -1 would reach HexText as 4294967295.
  const Text size_text(texts, HexText(static_cast<uint32_t>(byte_total)));
  WriteOutFileFirst(runtime, size_text.view());
  WriteOutFileFirst(runtime, "W");
  WriteOutFileFirst(runtime, "Q");
  WriteOutFileFirst(runtime, "");
}

void ReportCompletion(Runtime& runtime, TextStorage& texts, std::string_view in_file,
                      std::string_view out_file) {
  CheckBreak(runtime);
  Text banner(texts, kCompletionBanner);
  banner.Append(" ");
  banner.Append(kRightsNotice);
  WriteLine(runtime, banner.view());
  CheckBreak(runtime);
  WriteLine(runtime, "");
  CheckBreak(runtime);
  Text summary(texts, in_file);
  summary.Append(" converted to ");
  summary.Append(out_file);
  WriteLine(runtime, summary.view());
}

}  // namespace hexscrib
