// Linux descriptors opened the way DOS opens: without waiting on a device;
// and the standard descriptors made sure of at start.
#pragma once

#include <sys/types.h>

namespace dos {

// Opens without waiting on a device (a serial line without carrier, a FIFO
// without a writer), then makes transfers blocking as DOS has them. -1 and
// errno on failure.
int OpenDescriptor(const char* path, int flags, mode_t mode = 0);

// The same, for an entry of a directory.
int OpenDescriptorAt(int directory_fd, const char* name, int flags, mode_t mode = 0);

bool IsCharacterDevice(int fd);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later can take their place.
void OpenMissingStandardDescriptors();

}  // namespace dos
