// The usage screen's bytes, written out by hand so that a changed byte in the
// program shows; shared by the tests and the fuzz targets.
#pragma once

#include <string>

namespace testing_support {

// The six lines of the usage screen with CR LF line ends.
std::string UsageScreenBytes();

}  // namespace testing_support
