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

// "SCRIPT:LINE: what happens".
std::string DescribeFinding(std::string_view script_label, const ReportedFinding& finding);

// A file as the report lists it, once for each name: what the last W of it
// wrote.
struct ListedFile {
  std::string name;
  uint64_t size = 0;
  std::string sha256;  // in hexadecimal
  uint64_t writes = 0;  // how many W wrote it
  uint32_t last_line = 0;  // of the last of them
};

// "SCRIPT: WHO writes NAME: LENGTH bytes, SHA-256 DIGEST", WHO being DEBUG or
// one generation of it; for a name written more than once, with which W left
// it.
std::string DescribeFile(std::string_view script_label, std::string_view who, const ListedFile& file);
std::string DescribeNoFile(std::string_view script_label, std::string_view who);
std::string DescribeDifferentFiles(std::string_view script_label);

// Whether the first difference comes from how HEXSCRIB reads text, or the
// first one that does not comes from DEBUG's limit: hexscrib-exact then
// writes a script that gives the file back.
bool PointsToExact(const Comparison& comparison, const WrittenFile& recreated);
// The last line after such a difference.
std::string DescribeByteForByteWay(std::string_view original_label, uint64_t original_size);
// The last line where the original's CR LF form comes back as it is.
std::string DescribeDosTextForm(std::string_view original_label);

// The lines about the original; `generation` names the DEBUG whose file is
// compared when the two write different ones, and `script_has_findings`
// says whether the report names places where DEBUG refuses or loses
// something, which may be why a difference is not explained. Labels are
// printable as they are given.
std::vector<std::string> DescribeComparison(std::string_view original_label, const WrittenFile* recreated,
                                            const std::optional<Comparison>& comparison, std::string_view generation,
                                            bool script_has_findings);

}  // namespace check
