// The channel list.
#include "channels/channel.h"

#include <algorithm>
#include <utility>

namespace hexscrib {

// Keeps channel records in an owning list, with an index of bare pointers into it for lookup by
// number. Add and Drop must change both together. A number outside 0 to 255 is listed but not
// indexed, so only the scanning methods see it.
void ChannelList::Add(std::unique_ptr<ChannelRecord> record) {
  const int number = record->number;
  if (number >= 0 && number < kNumbers && by_number_[static_cast<size_t>(number)] == nullptr) {
    by_number_[static_cast<size_t>(number)] = record.get();
  }
  records_.push_back(std::move(record));
}

void ChannelList::Drop(int number) {
  std::erase_if(records_, [number](const auto& record) { return record->number == number; });
  // The records are already destroyed, so a slot left set would make Find return a dangling
  // pointer.
  if (number >= 0 && number < kNumbers) by_number_[static_cast<size_t>(number)] = nullptr;
}

int ChannelList::LowestNumber() const {
  int lowest = 0;
  for (const auto& record : records_) {
    if (lowest == 0 || record->number < lowest) lowest = record->number;
  }
  return lowest;
}

bool ChannelList::HoldsFileNamed(const std::string& full_name) const {
  return std::any_of(records_.begin(), records_.end(), [&](const auto& record) {
    return record->device == NamedDevice::kNone && record->name == full_name;
  });
}

bool ChannelList::HoldsDevice(NamedDevice device) const {
  return std::any_of(records_.begin(), records_.end(),
                     [device](const auto& record) { return record->device == device; });
}

}  // namespace hexscrib
