// One run of hexscrib-fetch: DOSNAME and FILE settled on Linux first (FILE
// must not exist, and its temporary file is made at once), the line opened,
// then the conversation that reads and checks the file, and only then FILE
// given its bytes and its name.
#pragma once

#include "fetch/options.h"

namespace fetch {

// Messages go to standard error, each beginning with the program's name. A
// noted signal ends the process by that signal, after the line is put back
// and the temporary file removed.
int RunFetch(const Options& options);

}  // namespace fetch
