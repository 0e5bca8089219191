// The run: everything that can be settled on Linux first, then DEBUG.
#include "send/send_run.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "line/debug_session.h"
#include "line/line.h"
#include "plumbing/dos_names.h"
#include "plumbing/printable.h"
#include "plumbing/stop_signals.h"
#include "plumbing/write_all.h"
#include "send/delivery.h"
#include "send/file_bytes.h"

namespace send {
namespace {

// How long DEBUG's first prompt is waited for.
constexpr int kStartWaitMs = 5000;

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

std::string WhatToTypeOnDos(const Options& options) {
  return "on DOS, type MODE COM1:" + std::to_string(options.baud) +
         ",N,8,1 and then DEBUG < COM1 > COM1 (or start DEBUG on the emulator's serial port), and run " +
         std::string(kProgramName) + " again";
}

// Opens the line and finds DEBUG at its prompt; the status when that fails.
int Converse(const Options& options, const std::string& bytes, const plumbing::NameWritten& name) {
  std::string error;
  if (options.line.starts_with("tcp-listen:")) {
    Complain("waiting on 127.0.0.1:" + options.line.substr(11) + " for the emulator's serial port to connect");
  }
  const std::unique_ptr<line::Line> line =
      line::Line::Open(options.line, line::LineSettings{options.baud, options.rtscts}, error);
  if (!line) {
    Complain(error);
    return plumbing::NotedSignal() != 0 ? kStopped : kTrouble;
  }
  line::DebugSession session(*line);
  if (!session.Start(kStartWaitMs)) {
    if (session.stopped()) {
      Complain(session.problem() + "; nothing was sent");
      return kStopped;
    }
    Complain("DEBUG does not answer on " + Quoted(options.line) + " (" + session.problem() + "): " +
             WhatToTypeOnDos(options));
    return kTrouble;
  }
  Delivery delivery(options, bytes, name, session);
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
