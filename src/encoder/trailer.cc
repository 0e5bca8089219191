#include "encoder/trailer.h"

#include "channels/end_run.h"
#include "channels/output.h"
#include "encoder/rows.h"
#include "encoder/text.h"

namespace hexscrib {
namespace {

constexpr int kOutFileChannel = 2;
constexpr std::string_view kCompletionBanner = "HEXSCRIB.EXE v1.04[DOS]";

void WriteToOutFile(std::string_view line) {
  SelectOutputChannel(kOutFileChannel);
  WriteLine(line);
}

void WriteConsoleFirst(std::string_view line) {
  CheckBreak();
  WriteLine(line);
  CheckBreak();
  WriteToOutFile(line);
}

void WriteOutFileFirst(std::string_view line) {
  CheckBreak();
  WriteToOutFile(line);
  CheckBreak();
  WriteLine(line);
}

}  // namespace

void WriteTrailer(std::string_view in_file) {
  CheckBreak();
  Text name_line("N");
  name_line.Append(in_file);
  WriteConsoleFirst(name_line.view());
  WriteConsoleFirst("RCX");
  CheckBreak();
  const Text size_text(HexText(static_cast<uint32_t>(row_state.byte_total)));
  WriteOutFileFirst(size_text.view());
  WriteOutFileFirst("W");
  WriteOutFileFirst("Q");
  WriteOutFileFirst("");
}

void ReportCompletion(std::string_view in_file, std::string_view out_file) {
  CheckBreak();
  Text banner(kCompletionBanner);
  banner.Append(" ");
  banner.Append(kRightsNotice);
  WriteLine(banner.view());
  CheckBreak();
  WriteLine("");
  CheckBreak();
  Text summary(in_file);
  summary.Append(" converted to ");
  summary.Append(out_file);
  WriteLine(summary.view());
}

}  // namespace hexscrib
