// The one object that owns a run: the channel side (DOS services, channels,
// error state, console, end state), the text storage, the encoder's rows and
// the run driver's texts. RunProgram makes one per run; nothing resets it.
#pragma once

#include "channels/runtime.h"
#include "encoder/rows.h"
#include "encoder/source_lines.h"
#include "encoder/text.h"

namespace hexscrib {

// The run driver's texts; FileRole and ProbeAnswer are kept as texts ("One"
// and "Two", "Y" and "N") because they are compared as whole texts.
struct RunState {
  explicit RunState(TextStorage& texts)
      : command_text(texts), in_file(texts), out_file(texts), probe_answer(texts),
        file_role(texts), line(texts), gathering(texts) {}

  Text command_text;
  Text in_file;
  Text out_file;
  Text probe_answer;
  Text file_role;
  Text line;  // the current source line
  LineGatherer gathering;  // the next one while it is read
};

struct Program {
  explicit Program(dos::DosServices& services)
      : runtime(services), texts(runtime), run(texts) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Declared in the order they must be made: each piece uses the ones above.
  Runtime runtime;
  TextStorage texts;
  RowState rows;
  RunState run;
};

}  // namespace hexscrib
