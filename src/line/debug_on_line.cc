#include "line/debug_on_line.h"

#include <unistd.h>

#include "plumbing/printable.h"
#include "plumbing/stop_signals.h"
#include "plumbing/write_all.h"

namespace line {
namespace {

// How long DEBUG's first prompt is waited for.
constexpr int kStartWaitMs = 5000;

std::string WhatToTypeOnDos(std::string_view program, uint32_t baud) {
  return "on DOS, type MODE COM1:" + std::to_string(baud) +
         ",N,8,1 and then DEBUG < COM1 > COM1 (or start DEBUG on the emulator's serial port), and run " +
         std::string(program) + " again";
}

}  // namespace

DebugOnLine FindDebug(std::string_view program, const std::string& spec, const LineSettings& settings) {
  DebugOnLine found;
  if (spec.starts_with("tcp-listen:")) {
    plumbing::WriteAll(STDERR_FILENO, std::string(program) + ": waiting on 127.0.0.1:" + spec.substr(11) +
                                          " for the emulator's serial port to connect\n");
  }
  std::string error;
  found.line = Line::Open(spec, settings, error);
  if (!found.line) {
    found.problem = error;
    found.stopped = plumbing::NotedSignal() != 0;
    return found;
  }
  auto session = std::make_unique<DebugSession>(*found.line);
  if (session->Start(kStartWaitMs)) {
    found.session = std::move(session);
    return found;
  }
  found.stopped = session->stopped();
  found.problem = found.stopped ? session->problem()
                                : "DEBUG does not answer on '" + plumbing::Printable(spec) + "' (" +
                                      session->problem() + "): " + WhatToTypeOnDos(program, settings.baud);
  return found;
}

}  // namespace line
