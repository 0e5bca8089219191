// Replays a script line by line, for one generation of DEBUG or for both in step.
#include "check/debug_model.h"

#include <initializer_list>
#include <memory>

#include "check/entry_rows.h"
#include "check/replayer.h"
#include "check/script_lines.h"
#include "check/store_lines.h"

namespace check {
namespace {

// Feeds each line to every replayer in turn, then ends them all at the
// script's last line, which a replayer that stopped reading never saw.
void ReplayLines(std::string_view script, std::initializer_list<Replayer*> replayers) {
  ScriptLineReader reader(script);
  ScriptLine line;
  uint32_t last_number = 0;
  while (reader.Next(line)) {
    for (Replayer* replayer : replayers) replayer->Run(line);
    last_number = line.last_number;
  }
  for (Replayer* replayer : replayers) replayer->Finish(last_number);
}

}  // namespace

void KeepWrite(const Write& write, WrittenFile& file) {
  file.name = write.name;
  if (!write.same_bytes_as_previous) {
    file.bytes = write.bytes;
    file.stored_by = write.store_lines->Lines(kWriteStart, kWriteStart + static_cast<uint32_t>(write.bytes.size()));
  }
  file.line = write.line;
  file.length_line = write.length_line;
  file.refused_length_line = write.refused_length_line;
}

Quits ReplayBothGenerations(std::string_view script, ReplayListener& listener) {
  EntryRowCache entry_rows;
  const auto segment = std::make_shared<Segment>();
  Replayer older(Generation::kOlder, listener, entry_rows, segment);
  Replayer newer(Generation::kNewer, listener, entry_rows, segment);
  ReplayLines(script, {&older, &newer});
  return {older.quit(), newer.quit()};
}

bool ReplayGeneration(std::string_view script, Generation generation, ReplayListener& listener) {
  EntryRowCache entry_rows;
  Replayer replayer(generation, listener, entry_rows, std::make_shared<Segment>());
  ReplayLines(script, {&replayer});
  return replayer.quit();
}

}  // namespace check
