// The report, one line each: every place where DEBUG would refuse or lose
// something, the files it writes, and, with the original, whether the file
// comes back and why not. Numbers a user counts are decimal with thousands
// grouped ("offset 1,234"); DEBUG's own addresses and values stay hexadecimal
// as the script has them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/comparison.h"
#include "check/debug_model.h"
#include "check/findings.h"

namespace check {

// "70,000".
std::string GroupDigits(uint64_t number);
// The bytes of a name or a line as they can be shown: printable ASCII as it
// is, every other byte as \xHH, so nothing reaches a terminal as a control.
std::string Printable(std::string_view bytes);

// "SCRIPT:LINE: what happens".
std::string DescribeFinding(std::string_view script_label, const ReportedFinding& finding);

// A file as the report lists it, once for a run of W that write it.
struct ListedFile {
  std::string name;
  uint64_t size = 0;
  std::string sha256;          // in hexadecimal
  uint64_t written_again = 0;  // by the W right after the first, one by one
};

// "SCRIPT: WHO writes NAME: LENGTH bytes, SHA-256 DIGEST", WHO being DEBUG or
// one generation of it.
std::string DescribeFile(std::string_view script_label, std::string_view who, const ListedFile& file);
std::string DescribeNoFile(std::string_view script_label, std::string_view who);
std::string DescribeDifferentFiles(std::string_view script_label);

// The lines about the original; `generation` names the DEBUG whose file is
// compared when the two write different ones, and `script_has_findings`
// says whether the report names places where DEBUG refuses or loses
// something, which may be why a difference is not explained.
// The last line where the original differs by how HEXSCRIB reads text.
std::string DescribeByteForByteWay(std::string_view original_label, size_t original_size);

std::vector<std::string> DescribeComparison(std::string_view original_label, const WrittenFile* recreated,
                                            const std::optional<Comparison>& comparison, std::string_view generation,
                                            bool script_has_findings);

}  // namespace check
