// The run: everything that can be settled on Linux first, then DEBUG.
#include "send/send_run.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "line/debug_on_line.h"
#include "plumbing/dos_names.h"
#include "plumbing/printable.h"
#include "plumbing/stop_signals.h"
#include "plumbing/write_all.h"
#include "send/delivery.h"
#include "send/file_bytes.h"

namespace send {
namespace {

void Complain(const std::string& message) {
  plumbing::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
}

std::string Quoted(const std::string& text) { return "'" + plumbing::Printable(text) + "'"; }

std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The DOS name, or nullopt once a message has said why there is none.
std::optional<std::string> ChooseName(const Options& options) {
  if (options.name) {
    std::string why;
    const std::optional<std::string> name = plumbing::CheckedDosName(*options.name, why);
    if (!name) Complain("--name " + Quoted(*options.name) + " cannot be a DOS name: " + why);
    return name;
  }
  if (options.file == "-") {
    Complain("FILE - (standard input) has no name of its own: give one with --name");
    return std::nullopt;
  }
  const std::string own = LastPart(options.file);
  const std::string name = plumbing::MakeDosName(own);
  if (name != plumbing::UpperCased(own)) Complain(Quoted(own) + " is no DOS name: DEBUG writes it as " + name);
  return name;
}

// Opens the line and finds DEBUG at its prompt; the status when that fails.
int Converse(const Options& options, const std::string& bytes, const plumbing::NameWritten& name) {
  const line::DebugOnLine debug =
      line::FindDebug(kProgramName, options.line, line::LineSettings{options.baud, options.rtscts});
  if (!debug.session) {
    Complain(debug.problem + (debug.stopped && debug.line ? "; nothing was sent" : ""));
    return debug.stopped ? kStopped : kTrouble;
  }
  Delivery delivery(options, bytes, name, *debug.session);
  return delivery.Run();
}

}  // namespace

int RunSend(const Options& options) {
  plumbing::NoteEndingSignals();
  const FileBytes file = ReadFileBytes(options.file);
  if (file.error != 0) {
    Complain(Quoted(options.file) + ": " + std::strerror(file.error));
    return kTrouble;
  }
  if (file.bytes.size() > kMostBytes) {
    Complain(Quoted(options.file) + " is larger than DOS memory can hold; hexscrib-exact --split writes it in "
                                    "parts; nothing was sent");
    return kCannotDeliver;
  }
  const std::optional<std::string> name = ChooseName(options);
  if (!name) return kCannotDeliver;
  const int status = Converse(options, file.bytes, plumbing::NameDebugWrites(*name));
  // The line is closed and put back by now.
  if (status == kStopped) plumbing::EndByNotedSignal();
  return status == kStopped ? kTrouble : status;
}

}  // namespace send
