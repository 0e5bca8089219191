// Phrases findings, files and differences in the user's terms.
#include "check/report.h"

#include "plumbing/hex.h"
#include "plumbing/printable.h"

namespace check {
namespace {

using plumbing::Hex;
using plumbing::Printable;

// "1 byte", "2 bytes".
std::string Counted(uint64_t count, std::string_view one, std::string_view many) {
  // Only a count of exactly 1 takes the singular, so 0 reads "0 bytes"; the number goes through
  // GroupDigits, so 1234 reads "1,234 bytes".
  return GroupDigits(count) + " " + std::string(count == 1 ? one : many);
}

// Maps a to z alone, whatever the locale, and returns any other character unchanged.
char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The commands a script for one file has, each of whose forms the check
// follows but some.
bool IsScriptCommand(std::string_view command) {
  // The test for empty comes first because front() on an empty view is undefined. Only the first
  // letter counts, in either case, so "rcx" and "Quit" both pass.
  return !command.empty() && std::string_view("EFNRWQ").find(UpperCase(command.front())) != std::string_view::npos;
}

// A byte as the user reads it: 0 for NUL as a user says it, else 41h.
std::string ByteName(uint8_t byte) { return byte == 0 ? "0" : Hex(byte) + "h"; }

std::string Location(std::string_view script_label, uint32_t first_line, uint32_t last_line) {
  std::string location = std::string(script_label) + ":";
  if (first_line == 0) return location + " ";
  location += std::to_string(first_line);
  // A last line equal to the first, or left at 0, gives the single number and no range.
  if (last_line > first_line) location.append("-").append(std::to_string(last_line));
  return location + ": ";
}

// A word of the script, shortened when long: the line itself is one look away.
std::string Quoted(std::string_view text) {
  constexpr size_t kLongest = 40;
  // The limit applies to the text before Printable turns it into what is shown. A word of exactly
  // 40 characters stays whole; one of 41 loses its last and gets "..." inside the closing quote.
  const bool cut = text.size() > kLongest;
  std::string quoted = "\"";
  quoted.append(Printable(text.substr(0, kLongest))).append(cut ? "...\"" : "\"");
  return quoted;
}

// A hex word of DEBUG's with more than four digits stands for a value past
// FFFF unless its first digits are zeros.
bool PastFfff(std::string_view hex_word) {
  // Leading zeros don't count: "00100" has its first other digit at index 2, which leaves 3 digits
  // and fits, while "10000" leaves 5 and does not. A word of zeros alone finds no such digit and
  // is the value 0, which fits.
  const size_t first = hex_word.find_first_not_of('0');
  return first != std::string_view::npos && hex_word.size() - first > 4;
}

// What `subject`, `number` and `count` mean depends on the kind: `number` is a row's byte count in
// one case, the value CX keeps in another, an offset or a line number in others. Whoever records a
// finding must fill them as the case here reads them. The text carries neither a location nor a
// full stop, because DescribeFinding puts the first before it and may append to its end.
std::string WhatHappens(const Finding& finding) {
  const std::string& subject = finding.subject;
  switch (finding.kind) {
    case FindingKind::kFiveDigitAddress:
      // The count takes in leading zeros, so "00100" is still an address of 5 digits, but PastFfff
      // keeps it from being told that its data lies past FFFF.
      return "E " + Printable(subject) + ": an address of " + std::to_string(subject.size()) +
             " digits: DEBUG refuses the row with \"^ Error\" and stores nothing" +
             (PastFfff(subject) ? "; it cannot hold data past offset FFFF" : "");
    case FindingKind::kRowPastSegment:
      return "E " + Printable(subject) + ": the row's " + std::to_string(finding.number) +
             " bytes run past offset FFFF: one DEBUG refuses the row, the other wraps the rest round "
             "to offset 0000";
    case FindingKind::kBadAddress:
      return "E " + Quoted(subject) + ": not a hex address: DEBUG refuses the row with \"^ Error\"";
    case FindingKind::kNoAddress:
      return "E without an address: DEBUG refuses it with \"^ Error\"";
    case FindingKind::kBadByteValue:
      return Quoted(subject) + " is not a byte value (0 to FF): DEBUG refuses the row with \"^ Error\" and "
             "stores nothing of it";
    case FindingKind::kBadFillValue:
      return Quoted(subject) + " is not a byte value (0 to FF): DEBUG refuses the F with \"^ Error\" and "
             "fills nothing";
    case FindingKind::kAsksForBytes:
      return "E " + Printable(subject) + " without values: DEBUG asks for the bytes one at a time and takes "
             "the next line for the answer, which this check does not follow";
    case FindingKind::kFiveDigitValue:
      // `number` is the value CX still has after the refusal; the refused one is in `subject`.
      return "the value " + Printable(subject) + " for CX has " + std::to_string(subject.size()) +
             " digits: DEBUG refuses it with \"^ Error\" and CX keeps " + Hex(finding.number) +
             (PastFfff(subject) ? "; a length past FFFF cannot be set" : "");
    case FindingKind::kBadValue:
      return Quoted(subject) + " is not a value for CX: DEBUG refuses it with \"^ Error\" and CX keeps " +
             Hex(finding.number);
    case FindingKind::kNotFollowed:
      // The first letter picks the message: a word that begins like a known command is called a
      // form of it, anything else no command at all. An empty subject falls to the second message,
      // so front() is reached only when there is a character to read.
      if (IsScriptCommand(subject)) {
        return Quoted(subject) + " is a form of " + std::string(1, UpperCase(subject.front())) +
               " that this check does not follow: it cannot tell what DEBUG does with it";
      }
      return Quoted(subject) + " is not a command of a script for one file (E, F, N, RCX, W, Q): this check "
             "does not follow what DEBUG does with it";
    case FindingKind::kLineCut:
      return "a line of " + GroupDigits(finding.number) + " characters: the older DEBUG keeps " +
             std::to_string(kOlderLineLimit) + " and drops the rest without a word";
    case FindingKind::kLineEndsInput:
      return "a line of " + GroupDigits(finding.number) + " characters: the newer DEBUG takes a line of more than " +
             std::to_string(kNewerLineLimit) + " for the end of its input and reads no further";
    case FindingKind::kLineFeedLineEnd:
      if (finding.number == 1) {
        return "a line end of LF alone, without CR: the older DEBUG reads on to the next CR and takes it all "
               "for one command line, the newer refuses what it reads; neither runs these lines";
      }
      return "the lines end in LF alone, without CR: the older DEBUG sees them as one long line, and the newer "
             "one refuses every command; neither runs any of them";
    case FindingKind::kUnendedLine:
      return "the script ends inside this line, without CR LF: DEBUG takes a command only with its CR, so "
             "this check takes the line as not run";
    case FindingKind::kExeOrHexName:
      return "DEBUG will not write " + Printable(subject) + ": it writes no file whose name ends in .EXE or .HEX "
             "(\"EXE and HEX files cannot be written\")";
    case FindingKind::kNoName:
      return "W before any N: DEBUG has no name to write under and writes nothing";
    case FindingKind::kEmptyName:
      return "W after an N that names no file (line " + GroupDigits(finding.number) +
             "): DEBUG has no name to write under and writes nothing";
    case FindingKind::kWritesPastSegment: {
      // The subtraction is unsigned, so this kind may be recorded only for a W of more than
      // kMostBytesHeld bytes; a smaller number would wrap to a huge count. With 65,280 bytes from
      // 100h to FFFF, a W of 65,281 leaves 1 byte past the end and gets the singular wording, a W
      // of 65,535 leaves 255.
      const uint64_t past = finding.number - kMostBytesHeld;
      return "W writes " + GroupDigits(finding.number) + " bytes from offset 100h, but DEBUG's segment holds only " +
             GroupDigits(kMostBytesHeld) + " from there to offset FFFF: " +
             (past == 1 ? "the last byte of " + Printable(subject) + " is not the script's; this check leaves it out"
                        : "the last " + GroupDigits(past) + " bytes of " + Printable(subject) +
                              " are not the script's; this check leaves them out");
    }
    case FindingKind::kUnstoredBytes:
      // `count` is how many bytes no row stores, `number` the segment offset of the first. The
      // file starts at 100h in the segment, so offset 150h (336) is offset 80 of the file; a
      // number below kWriteStart would wrap.
      return "W writes " + Counted(finding.count, "byte", "bytes") + " of " + Printable(subject) +
             " that no E row stores, the first at offset " + Hex(finding.number) + "h (offset " +
             GroupDigits(finding.number - kWriteStart) + " of the file): they hold whatever was in DEBUG's memory";
    case FindingKind::kNoQuit:
      return "DEBUG reaches the end of its input without a Q";
    case FindingKind::kNoWrite:
      return "the script has no W: DEBUG writes no file";
    case FindingKind::kTooManyFiles:
      return "W writes " + Printable(subject) + ", a file past the " + GroupDigits(finding.number) +
             " this check follows: it lists no more of them (a script for one file writes one)";
  }
  // Reached only by a value that has no case above: the finding would then show its location with
  // nothing after it, so a new kind needs its own case.
  return {};
}

// The texts of these kinds already say which DEBUG they are about, so DescribeFinding leaves out
// its "only" prefix for them. A kind whose text comes to name one generation as the one affected
// belongs here too.
bool NamesItsGeneration(FindingKind kind) {
  return kind == FindingKind::kLineCut || kind == FindingKind::kLineEndsInput;
}

// For these kinds a run of like findings can be closed with the address of its last row.
// kBadAddress is left out because its subject is not a hex address.
bool SubjectIsAnAddress(FindingKind kind) {
  return kind == FindingKind::kFiveDigitAddress || kind == FindingKind::kRowPastSegment ||
         kind == FindingKind::kAsksForBytes;
}

// Gives a phrase without label or full stop, since its callers set it in the middle of longer
// sentences. `removed` is read only for the kinds that leave data out.
std::string DescribeChange(const TextChange& change) {
  const std::string offset = GroupDigits(change.offset);
  switch (change.kind) {
    case ChangeKind::kNulDropped:
      if (change.removed == 1) return "byte 0 at offset " + offset + " is dropped";
      return "the " + GroupDigits(change.removed) + " NUL bytes from offset " + offset + " on are dropped";
    case ChangeKind::kCrGainsLineFeed:
      return "the CR at offset " + offset + " gains a line feed";
    case ChangeKind::kLastLineGainsLineEnd:
      // The added words explain why a last line that holds line feeds still counts as unended:
      // only CR LF ends a line.
      return "the last line gains CR LF at offset " + offset +
             (change.in_line_with_line_feeds ? " (a line feed without a CR before it ends no line)" : "");
    case ChangeKind::kEndMarkCutsRest:
      return "the end-of-file mark (1Ah) at offset " + offset + " and the text after it are left out (" +
             Counted(change.removed, "byte", "bytes") + ")";
    case ChangeKind::kPastSegmentEnd:
      return "the data from offset " + offset + " on (" + Counted(change.removed, "byte", "bytes") +
             ") lies past offset FFFF, which DEBUG cannot hold";
  }
  return {};
}

// Why the re-created file ends where it does, from the W that wrote it.
std::string WhyItEnds(const WrittenFile& file) {
  // Starts with a space and opens a parenthesis, which each return below has to close.
  const std::string written =
      " (W at line " + GroupDigits(file.line) + " writes " + Counted(file.bytes.size(), "byte", "bytes");
  if (file.refused_length_line != 0) {
    return written + ": DEBUG refused the length at line " + GroupDigits(file.refused_length_line) +
           (file.length_line == 0 ? ", and CX was never set)" : ", so CX kept the one before)");
  }
  if (file.length_line == 0) return written + ": CX was never set)";
  return written + ", the length set at line " + GroupDigits(file.length_line) + ")";
}

// The reasons without a case of their own are worded from `difference.change`, so that field must
// be filled for each of them. `file` is needed only for the line that stored a byte and for why
// the file ends.
std::string DescribeDifference(const Difference& difference, std::string_view original_label, const WrittenFile& file) {
  const std::string offset = GroupDigits(difference.offset);
  switch (difference.reason) {
    case Reason::kByteDiffers: {
      // A byte of an added line end does not exist in the original, so it cannot be said to come
      // back as something else; the wording turns to what the re-created file holds.
      std::string text = difference.expected_was_added
                             ? "at offset " + offset + " the re-created file holds " + ByteName(difference.found) +
                                   " where the line end HEXSCRIB adds has " + ByteName(difference.expected)
                             : "byte " + ByteName(difference.expected) + " at offset " + offset + " comes back as " +
                                   ByteName(difference.found);
      const uint32_t line = file.stored_by[difference.recreated_offset];
      text += line == 0 ? " (no E row stores it)" : " (stored by line " + GroupDigits(line) + ")";
      if (difference.out_of_line) text += ", and from there on the two no longer line up";
      return text;
    }
    case Reason::kEndsEarly:
      return "the re-created file ends at offset " + offset + ", where " + std::string(original_label) + " goes on" +
             WhyItEnds(file);
    case Reason::kGoesOn:
      return "the re-created file goes on after the end of " + std::string(original_label) + " with " +
             Counted(difference.extra_bytes, "more byte", "more bytes");
    default:
      return DescribeChange(difference.change);
  }
}

// Each reason as the breakdown counts it: with its number, or, for a reason
// that can only come once, as a phrase alone.
std::string CountOf(Reason reason, uint64_t count) {
  // The phrases without a number ignore `count`, and Breakdown skips the zeros, so such a phrase
  // appears only for a reason that did occur.
  switch (reason) {
    case Reason::kNulDropped:
      return Counted(count, "NUL byte dropped", "NUL bytes dropped");
    case Reason::kCrGainsLineFeed:
      return Counted(count, "CR gains a line feed", "CRs gain a line feed");
    case Reason::kLastLineGainsLineEnd:
      return "the last line gains CR LF";
    case Reason::kEndMarkCutsRest:
      return "the end-of-file mark cuts off the rest";
    case Reason::kPastSegmentEnd:
      return "the data past offset FFFF is not held";
    case Reason::kByteDiffers:
      return Counted(count, "byte comes back changed", "bytes come back changed");
    case Reason::kEndsEarly:
      return "the re-created file ends early";
    case Reason::kGoesOn:
      return "the re-created file goes on past the end";
  }
  return {};
}

std::string Breakdown(const Comparison& comparison) {
  std::string text;
  // The index is cast to Reason, so the enum's values must run from 0 to kReasonCount - 1 without
  // a gap, and their order is the order of the text. Three dropped NULs and nothing else give "3
  // NUL bytes dropped".
  for (size_t i = 0; i < kReasonCount; ++i) {
    if (comparison.by_reason[i] == 0) continue;
    if (!text.empty()) text += ", ";
    text += CountOf(static_cast<Reason>(i), comparison.by_reason[i]);
  }
  return text;
}

// DEBUG's limit, which the reading rules keep as their last change.
constexpr std::string_view kDebugLimit = "a file larger than FF00h (65,280) bytes cannot be re-created by DEBUG";

// The change of DEBUG's limit, when the original as HEXSCRIB reads it is
// larger than DEBUG holds; null when it is not.
const TextChange* LimitChange(const TextReading& reading) {
  // Looks at the last change alone, so it would miss the limit if another change were kept after
  // it. The pointer leads into `reading.changes` and holds only while that vector lives unchanged.
  if (reading.changes.empty() || reading.changes.back().kind != ChangeKind::kPastSegmentEnd) return nullptr;
  return &reading.changes.back();
}

// Whether a difference comes from DEBUG's limit rather than from the script:
// the data past what DEBUG holds, and, in a file larger than that, an early
// end where DEBUG refused the length, which cannot be set past FFFF.
bool ComesFromDebugLimit(const Difference& difference, const WrittenFile& recreated, const TextReading& reading) {
  // An early end needs all three conditions below: in a file that DEBUG could hold, a refused
  // length is the script's doing, and in a larger one an early end without a refusal has some
  // other cause.
  if (difference.reason == Reason::kPastSegmentEnd) return true;
  return difference.reason == Reason::kEndsEarly && recreated.refused_length_line != 0 &&
         LimitChange(reading) != nullptr;
}

// What even a script that DEBUG ran in full gives back of the original, from
// how HEXSCRIB reads text; empty when that changes nothing.
std::string DescribeReading(const TextReading& reading) {
  // The limit is taken out of the count because it is not a matter of reading text. As it stands
  // last, a count above 0 means front() is another change. Three dropped runs of NULs and the
  // limit make 3, worded as the first "and 2 changes more"; the limit alone makes 0 and an empty
  // text.
  const size_t changes = reading.changes.size() - (LimitChange(reading) == nullptr ? 0 : 1);
  if (changes == 0) return {};
  std::string text = DescribeChange(reading.changes.front());
  if (changes > 1) text += ", and " + Counted(changes - 1, "change more", "changes more");
  return text;
}

// Where the first difference that does not come from how HEXSCRIB reads text
// comes from, and what even a script that DEBUG ran in full would give back.
void NameTheUnexplained(const std::string& start, const Comparison& comparison, std::string_view original_label,
                        const WrittenFile& recreated, bool script_has_findings, std::vector<std::string>& lines) {
  // Read without a test, as are `first` and `reading` below: the caller must have found an
  // unexplained difference before it calls.
  const Difference& unexplained = *comparison.first_unexplained;
  std::string subject = "this difference";
  // "This difference" points at the one DescribeComparison has just described, the first of all.
  // When that one comes from the reading, the unexplained one lies further on and has to be quoted
  // in full to be recognised.
  if (ComesFromReading(comparison.first->reason)) {
    subject = "the difference \"" + DescribeDifference(unexplained, original_label, recreated) + "\"";
  }
  const bool from_limit = ComesFromDebugLimit(unexplained, recreated, *comparison.reading);
  if (from_limit) {
    lines.push_back(start + subject + " comes from DEBUG's limit, not from how HEXSCRIB reads text: " +
                    std::string(kDebugLimit));
  } else {
    // "See above" holds only if the script's findings are shown ahead of these lines.
    lines.push_back(start + subject + " does not come from how HEXSCRIB reads text: " +
                    (script_has_findings ? "it comes from what DEBUG refuses or loses (see above), or " : "") +
                    "the script was changed or is not HEXSCRIB's script of this file");
  }
  // Past a departure from the reading nothing lines up, so the count names
  // none of the reading's changes behind it; with DEBUG's limit alone it
  // has named them all.
  const std::string reading = DescribeReading(*comparison.reading);
  if (unexplained.reason != Reason::kPastSegmentEnd && !reading.empty()) {
    lines.push_back(start + "a script that DEBUG ran in full would still give it back only as HEXSCRIB reads it: " +
                    reading);
  }
  // Mentioned as an aside when the difference has another cause, and left out when it was just
  // given as the cause, so it is not said twice. For a changed byte early in a file of 70,000
  // bytes, it tells the user that mending the script would still not bring back the whole file.
  const TextChange* limit = LimitChange(*comparison.reading);
  if (!from_limit && limit != nullptr) {
    lines.push_back(start + "besides, " + std::string(kDebugLimit) + ": " + DescribeChange(*limit));
  }
}

}  // namespace

std::string GroupDigits(uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits from it to the end are a multiple of three: in
    // 65280 that is index 2, which gives "65,280". The test for i > 0 keeps 123456 from starting
    // with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// One text can stand for a run of like findings: the location spans from the first line to the
// last, the message tells of the first, and the followers are counted at the end.
std::string DescribeFinding(std::string_view script_label, const ReportedFinding& reported) {
  const Finding& finding = reported.finding;
  std::string text = Location(script_label, finding.first_line, reported.last_line);
  // A finding that both generations share gets no prefix; only when exactly one has it does the
  // text say which.
  if (reported.older != reported.newer && !NamesItsGeneration(finding.kind)) {
    text += reported.older ? "the older DEBUG only: " : "the newer DEBUG only: ";
  }
  text += WhatHappens(finding);
  if (reported.followers > 0) {
    text += "; the same for the " + Counted(reported.followers, "line", "lines") + " after it";
    if (SubjectIsAnAddress(finding.kind)) text += ", up to E " + Printable(reported.last_subject);
  }
  return text;
}

// Size and hash are those the file has at the end; when several W write the same name, the text
// says so and gives the line of the last, since the earlier contents are gone.
std::string DescribeFile(std::string_view script_label, std::string_view who, const ListedFile& file) {
  std::string text = std::string(script_label) + ": " + std::string(who) + " writes " + Printable(file.name) + ": " +
                     Counted(file.size, "byte", "bytes") + ", SHA-256 " + file.sha256;
  if (file.writes > 1) {
    text += ", as the last of the " + GroupDigits(file.writes) + " W that write it leaves it (line " +
            GroupDigits(file.last_line) + ")";
  }
  return text;
}

std::string DescribeNoFile(std::string_view script_label, std::string_view who) {
  return std::string(script_label) + ": " + std::string(who) + " writes no file";
}

std::string DescribeDifferentFiles(std::string_view script_label) {
  return std::string(script_label) + ": the older and the newer DEBUG write different files";
}

// Tells whether what was lost is a loss that a change to the script alone would not avoid: the
// first difference comes from the reading, or the first unexplained one from DEBUG's limit. It is
// false when neither difference is present, and also when the script's own faults explain them, so
// that a byte changed in the script does not by itself lead here.
bool PointsToExact(const Comparison& comparison, const WrittenFile& recreated) {
  if (comparison.first && ComesFromReading(comparison.first->reason)) return true;
  return comparison.first_unexplained &&
         ComesFromDebugLimit(*comparison.first_unexplained, recreated, *comparison.reading);
}

std::string DescribeByteForByteWay(std::string_view original_label, uint64_t original_size) {
  // A file of exactly 65,280 bytes still fits one script, since from 100h its last byte lands on
  // FFFF; one byte more needs the split.
  if (original_size > kMostBytesHeld) {
    return std::string(original_label) +
           ": hexscrib-exact --split writes scripts that give the file back byte for byte";
  }
  return std::string(original_label) + ": hexscrib-exact writes a script that gives the file back byte for byte";
}

std::string DescribeDosTextForm(std::string_view original_label) {
  return std::string(original_label) +
         ": its CR LF form (each LF without a CR made CR LF, as hexscrib-exact --text writes it) comes back byte "
         "for byte; give --text to compare that form";
}

// The lines build on each other and must keep their order: the first difference, then the count by
// reason, then what NameTheUnexplained adds, which may refer back to the first line.
std::vector<std::string> DescribeComparison(std::string_view original_label, const WrittenFile* recreated,
                                            const std::optional<Comparison>& comparison, std::string_view generation,
                                            bool script_has_findings) {
  std::string start = std::string(original_label) + ": ";
  if (!generation.empty()) start += "with " + std::string(generation) + ", ";
  // Both are tested here because everything below reads them without a further test.
  if (recreated == nullptr || !comparison) return {start + "does not come back: DEBUG writes no file"};
  // This return must come before the next line reads `first`, which has to be set whenever the two
  // are not identical.
  if (comparison->identical) return {start + "comes back byte for byte"};
  std::vector<std::string> lines;
  lines.push_back(start + "does not come back byte for byte: " +
                  DescribeDifference(*comparison->first, original_label, *recreated));
  const std::string count = start + Counted(comparison->count, "difference", "differences");
  // With every difference explained by the reading there is nothing to trace to the script or to
  // DEBUG, and NameTheUnexplained may not be called, as it reads `first_unexplained` untested.
  if (!comparison->first_unexplained) {
    lines.push_back(count + ", all from how HEXSCRIB reads text: " + Breakdown(*comparison));
    return lines;
  }
  lines.push_back(count + ": " + Breakdown(*comparison));
  NameTheUnexplained(start, *comparison, original_label, *recreated, script_has_findings, lines);
  return lines;
}

}  // namespace check
