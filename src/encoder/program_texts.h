// The program's own texts on the usage screen and in the completion report,
// each in one place.
#pragma once

#include <string_view>

namespace hexscrib {

// The rights notice shown in the completion banner and on the usage screen.
inline constexpr std::string_view kRightsNotice = "(c) 2026 the HEXSCRIB developers. Free to copy.";

// The two banners name different versions on purpose: the completion banner
// is the one DOS users have always seen after a conversion, the usage screen
// the one of the DOS/VDM build. Scripts that read the console look for both.
inline constexpr std::string_view kCompletionBanner = "HEXSCRIB.EXE v1.04[DOS]";
inline constexpr std::string_view kUsageTitle =
    "HEXSCRIB.EXE v1.09[DOS/VDM] converts any ASCII file to a DEBUG script.";

// Three seven-byte pictures in code page 437 half blocks; one under the other
// they form the logo beside the first three lines of the usage screen.
inline constexpr std::string_view kLogoTop = "  \xDC \xDC  ";
inline constexpr std::string_view kLogoMiddle = "  \xDC\xDC\xDF\xDF ";
inline constexpr std::string_view kLogoBottom = "   \xDF \xDF ";

inline constexpr std::string_view kUsagePurpose =
    "InFile is re-created if OutFile is passed through DEBUG.EXE.";
inline constexpr std::string_view kUsageLine = "  Usage: HEXSCRIB InFile.ASC OutFile.DBG";

}  // namespace hexscrib
