// Channel records and the channel list: each open file or device sits on a
// numbered channel with its buffer and the state of its transfer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_services.h"

namespace hexscrib {

// 1Ah, Ctrl+Z: the end of a DOS text file, and no byte a device is given.
inline constexpr uint8_t kEndOfFileMark = 0x1A;

enum class Direction : uint8_t { kReading = 1, kWriting = 2 };

// The program's own named devices; kNone for every name opened through the
// system's file functions.
enum class NamedDevice : uint8_t { kNone = 0, kKybd, kScrn, kCons, kCom1, kCom2, kLpt1, kLpt2, kLpt3, kPipe };

inline constexpr bool IsSerialPort(NamedDevice device) {
  return device == NamedDevice::kCom1 || device == NamedDevice::kCom2;
}

// The channels of a run: InFile for reading, OutFile for writing, and OutFile
// for reading by the probe that tells whether it exists.
inline constexpr int kInFileChannel = 1;
inline constexpr int kOutFileChannel = 2;
inline constexpr int kProbeChannel = 4;

inline constexpr uint16_t kDiskBufferSize = 512;
inline constexpr uint8_t kNoLineWidth = 255;

struct ChannelRecord {
  int number = 0;
  Direction direction = Direction::kReading;
  dos::Handle handle = 0;
  bool has_handle = false;  // false for the keyboard and the screen
  NamedDevice device = NamedDevice::kNone;
  uint8_t width = kNoLineWidth;
  bool character_device = false;
  bool console_input = false;
  bool console_output = false;
  bool more_input = true;
  bool raw = false;
  bool truncate_pending = false;
  uint16_t buffer_size = kDiskBufferSize;
  uint16_t fill = 0;
  uint16_t position = 0;
  uint8_t column = 0;
  std::vector<uint8_t> buffer;
  std::string name;  // the full name, for a channel opened through the file functions
};

class ChannelList {
 public:
  // Looked up at every line written: an index by number, not a search.
  ChannelRecord* Find(int number) {
    return number >= 0 && number < kNumbers ? by_number_[static_cast<size_t>(number)] : nullptr;
  }
  void Add(std::unique_ptr<ChannelRecord> record);
  void Drop(int number);
  // The lowest channel number in the list, or 0 when the list is empty.
  int LowestNumber() const;
  bool HoldsFileNamed(const std::string& full_name) const;
  bool HoldsDevice(NamedDevice device) const;

 private:
  static constexpr int kNumbers = 256;

  std::vector<std::unique_ptr<ChannelRecord>> records_;
  std::array<ChannelRecord*, kNumbers> by_number_{};  // the first record of each number
};

}  // namespace hexscrib
