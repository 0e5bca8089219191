// Linux descriptors opened the way DOS opens: without waiting on a device.
#pragma once

#include <sys/types.h>

namespace dos {

// Opens without waiting on a device (a serial line without carrier, a FIFO
// without a writer), then makes transfers blocking as DOS has them. -1 and
// errno on failure.
int OpenDescriptor(const char* path, int flags, mode_t mode = 0);

bool IsCharacterDevice(int fd);

}  // namespace dos
