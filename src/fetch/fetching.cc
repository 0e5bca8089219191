// Each step sends a command only after DEBUG's prompt for it, and nothing
// that could write on DOS: N, L, R, D, E and G into the memory past the
// file, and the registers the check uses.
#include "fetch/fetching.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "fetch/options.h"
#include "line/block_sum.h"
#include "line/dump_lines.h"
#include "line/registers.h"
#include "plumbing/hex.h"
#include "plumbing/printable.h"
#include "plumbing/write_all.h"

namespace fetch {
namespace {

using line::Grouped;
using plumbing::Hex;

constexpr int kMostAsksAgain = 3;
constexpr size_t kBlockBytes = 0x1000;
constexpr size_t kLineValues = 16;
constexpr std::string_view kNotFound = "not found";  // "File not found", "Path not found"
constexpr std::string_view kTooLargeToLoad = "Insufficient memory";
constexpr std::string_view kNothingWritten = "; nothing was written";
// The first paragraph past the program's memory, at CS:2.
constexpr uint16_t kMemoryTop = 2;

std::string Address(uint16_t segment, uint16_t offset) { return Hex(segment) + ":" + Hex(offset); }

// The lines of a reply, without their line ends.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The bytes of each line: the reading seen most often, the latest of those.
std::string BestOf(const std::vector<std::vector<std::string>>& readings) {
  std::string bytes;
  for (const std::vector<std::string>& line : readings) {
    const std::string* best = nullptr;
    long best_count = 0;
    for (const std::string& reading : line) {
      const long count = std::count(line.begin(), line.end(), reading);
      if (count >= best_count) {
        best = &reading;
        best_count = count;
      }
    }
    if (best != nullptr) bytes += *best;
  }
  return bytes;
}

bool Agrees(const std::vector<std::string>& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (std::count(line.begin(), line.end(), line[i]) >= 2) return true;
  }
  return false;
}

}  // namespace

Fetching::Fetching(const DosPath& path, bool stay, line::DebugSession& session)
    : path_(path), stay_(stay), session_(session), memory_(session), progress_(kProgramName, 0) {}

void Fetching::Complain(const std::string& message) {
  progress_.Clear();
  plumbing::WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + message + "\n");
}

int Fetching::SessionFailed(std::string_view doing) {
  if (session_.stopped()) {
    Complain(session_.problem() + std::string(kNothingWritten) + ", and DEBUG is at its prompt");
    return kStopped;
  }
  Complain("DEBUG did not answer as it does while " + std::string(doing) + ": " + session_.problem() +
           std::string(kNothingWritten));
  return kTrouble;
}

int Fetching::Took(line::Step step) {
  if (step == line::Step::kDone) return kFetched;
  if (step == line::Step::kStopped) return SessionFailed({});
  Complain(memory_.failure() + std::string(kNothingWritten));
  return kTrouble;
}

size_t Fetching::BlockLength(size_t block) const {
  return static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size_ - block * kBlockBytes));
}

int Fetching::Run() {
  int status = LookUp();
  if (status == kFetched) status = MeasureFile();
  if (status == kFetched && size_ > 0) status = Took(memory_.EnterCheckCode(layout_.CheckSegment(size_)));
  const size_t blocks = static_cast<size_t>((size_ + kBlockBytes - 1) / kBlockBytes);
  for (size_t block = 0; block < blocks && status == kFetched; ++block) status = FetchBlock(block);
  if (status != kFetched) return status;
  if (!stay_ && !session_.Quit()) return SessionFailed("quitting");
  progress_.Clear();
  return kFetched;
}

// N DOSNAME and L: "File not found" (or "Path not found") when there is no
// such file, "Insufficient memory" when it is larger than DOS memory.
int Fetching::LookUp() {
  const std::optional<line::Reply> named = session_.Command("N " + path_.name);
  if (!named) return SessionFailed("naming the file");
  if (named->refused || !named->text.empty()) {
    Complain("DEBUG did not take the name " + path_.name + " (it answered \"" + plumbing::Printable(named->text) +
             "\")" + std::string(kNothingWritten));
    return kTrouble;
  }
  const std::optional<line::Reply> loaded = session_.Command("L", line::Patience::kDisk);
  if (!loaded) return SessionFailed("loading the file");
  if (loaded->text.empty()) return kFetched;
  if (loaded->text.find(kNotFound) != std::string::npos) {
    Complain(path_.name + ": DEBUG found no such file on DOS (\"" + plumbing::Printable(loaded->text) + "\")" +
             std::string(kNothingWritten));
    return kCannotFetch;
  }
  if (loaded->text.find(kTooLargeToLoad) != std::string::npos) {
    Complain(path_.name + " is larger than DEBUG's free memory on DOS" + std::string(kNothingWritten));
    return kCannotFetch;
  }
  Complain("DEBUG's L for " + path_.name + " answered \"" + plumbing::Printable(loaded->text) + "\"" +
           std::string(kNothingWritten));
  return kTrouble;
}

// BX:CX and CS from R, shown the same twice (a digit the line changed would
// otherwise change the size), and the top of memory from CS:2.
int Fetching::MeasureFile() {
  line::Registers first;
  line::Registers again;
  bool same = false;
  for (int asked = 0; !same && asked < kMostAsksAgain; ++asked) {
    if (const int status = Took(memory_.ReadRegisters(first)); status != kFetched) return status;
    if (const int status = Took(memory_.ReadRegisters(again)); status != kFetched) return status;
    same = first.bx == again.bx && first.cx == again.cx && first.cs == again.cs;
  }
  if (!same) {
    Complain("DEBUG's R showed other registers each time it was asked" + std::string(kNothingWritten));
    return kTrouble;
  }
  layout_.program_segment = first.cs;
  size_ = uint64_t{first.bx} << 16 | first.cx;
  std::vector<line::DumpedByte> top;
  if (const int status = Took(memory_.ReadDump("D " + Address(first.cs, kMemoryTop) + " L 2", 2, top));
      status != kFetched) {
    return status;
  }
  layout_.top = static_cast<uint16_t>(top[0].value | top[1].value << 8);
  if (size_ > layout_.Room()) {
    Complain(path_.name + " (" + Grouped(size_) + " bytes) leaves too little of DEBUG's memory on DOS for the check "
             "code past it (" + Grouped(layout_.Room()) + " bytes at most)" + std::string(kNothingWritten));
    return kCannotFetch;
  }
  bytes_.reserve(static_cast<size_t>(size_));
  progress_ = line::Progress(kProgramName, size_);
  return kFetched;
}

// The block read, then summed in DOS memory and compared. Where the sums
// differ, a byte came changed in a way its line's form cannot show: every
// line is read again, and a line whose two readings differ is asked for
// alone until two agree; the sum is then taken of the readings seen most.
int Fetching::FetchBlock(size_t block) {
  const uint16_t segment = layout_.BlockSegment(block);
  const size_t length = BlockLength(block);
  Readings readings((length + kLineValues - 1) / kLineValues);
  for (int round = 0; round <= kMostAsksAgain; ++round) {
    if (const int status = ReadBlock(block, readings); status != kFetched) return status;
    if (round > 0) {
      if (const int status = SettleLines(block, readings); status != kFetched) return status;
    }
    const std::string got = BestOf(readings);
    line::BlockSum sum;
    if (const int status = Took(memory_.SetRegister("DS", segment)); status != kFetched) return status;
    if (const int status = Took(memory_.RunSum(layout_.CheckSegment(size_), segment, 0,
                                               static_cast<uint32_t>(length), sum));
        status != kFetched) {
      return status;
    }
    if (sum == line::SumOf(got)) {
      bytes_ += got;
      progress_.Show(bytes_.size());
      return kFetched;
    }
  }
  Complain("the block of " + Grouped(length) + " bytes at " + Grouped(block * kBlockBytes) +
           " still differed from DEBUG's sum of it after it was asked for again " + std::to_string(kMostAsksAgain) +
           " times: the line loses or changes bytes" + std::string(kNothingWritten));
  return kTrouble;
}

int Fetching::ReadBlock(size_t block, Readings& readings) {
  const uint16_t segment = layout_.BlockSegment(block);
  const size_t length = BlockLength(block);
  const size_t lines = readings.size();
  const std::optional<line::Reply> dumped = session_.Command("D " + Address(segment, 0) + " " + Hex(length - 1));
  if (!dumped) return SessionFailed("reading the file");
  // Each line goes where its address says, if it is exactly a line of the
  // block; the others are asked for again, one by one.
  std::vector<bool> read(lines, false);
  const std::string prefix = Hex(0x10000 | segment).substr(1) + ":";
  for (const std::string_view text : LinesOf(dumped->text)) {
    if (text.size() < 9 || !text.starts_with(prefix)) continue;
    const std::optional<uint16_t> offset = line::ParseHexWord(text.substr(5, 4));
    if (!offset || *offset % kLineValues != 0 || *offset / kLineValues >= lines) continue;
    const size_t index = *offset / kLineValues;
    if (read[index]) continue;
    const auto values = line::ReadExactDumpLine(text, segment, *offset, std::min(kLineValues, length - *offset),
                                                session_.free_generation());
    if (!values) continue;
    readings[index].emplace_back(values->begin(), values->end());
    read[index] = true;
  }
  for (size_t index = 0; index < lines; ++index) {
    if (read[index]) continue;
    const auto offset = static_cast<uint16_t>(index * kLineValues);
    std::string got;
    if (const int status = ReadLine(segment, offset, std::min(kLineValues, length - offset), got);
        status != kFetched) {
      return status;
    }
    readings[index].push_back(got);
  }
  return kFetched;
}

int Fetching::SettleLines(size_t block, Readings& readings) {
  const uint16_t segment = layout_.BlockSegment(block);
  const size_t length = BlockLength(block);
  for (size_t index = 0; index < readings.size(); ++index) {
    const auto offset = static_cast<uint16_t>(index * kLineValues);
    for (int asked = 0; !Agrees(readings[index]) && asked < kMostAsksAgain; ++asked) {
      std::string got;
      if (const int status = ReadLine(segment, offset, std::min(kLineValues, length - offset), got);
          status != kFetched) {
        return status;
      }
      readings[index].push_back(got);
    }
  }
  return kFetched;
}

int Fetching::ReadLine(uint16_t segment, uint16_t offset, size_t count, std::string& got) {
  const std::string command = "D " + Address(segment, offset) + " L " + Hex(count);
  std::string came;
  for (int asked = 0; asked < kMostAsksAgain; ++asked) {
    const std::optional<line::Reply> dumped = session_.Command(command);
    if (!dumped) return SessionFailed("reading the file");
    const std::vector<std::string_view> lines = LinesOf(dumped->text);
    if (lines.size() == 1) {
      if (const auto values =
              line::ReadExactDumpLine(lines[0], segment, offset, count, session_.free_generation())) {
        got.append(values->begin(), values->end());
        return kFetched;
      }
    }
    came = dumped->text;
  }
  Complain("\"" + command + "\" came back damaged " + std::to_string(kMostAsksAgain) + " times (last \"" +
           plumbing::Printable(came.substr(0, 200)) + "\"): the line loses or changes bytes" +
           std::string(kNothingWritten));
  return kTrouble;
}

}  // namespace fetch
