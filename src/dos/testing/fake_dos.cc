// The fake's files and directories, and the calls on them, each noted in its log.
#include "dos/testing/fake_dos.h"

#include <algorithm>

#include "dos/ascii.h"

namespace dos {
namespace {

constexpr char kStandardOutputName[] = "STDOUT";
// Handles 0 to 4 are the ones DOS opens for a program itself, so the first handle given out is 5.
constexpr Handle kFirstHandle = 5;

// Count, access and bytes keep their defaults here; the caller fills in those that its kind of
// call has.
FakeEvent Event(FakeCall call, std::string name, Status status) {
  FakeEvent event;
  event.call = call;
  event.name = std::move(name);
  event.status = status;
  return event;
}

// Asked for before std::string sees the pointer: building a string from a null pointer is not
// allowed, even for no bytes.
std::string BytesOf(const uint8_t* buffer, size_t count) {
  if (buffer == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(buffer), count);
}

}  // namespace

FakeDos::FakeDos() : next_handle_(kFirstHandle) { directories_.push_back("C:"); }

// The one spelling under which files, directories and devices are stored and looked up: "c:/temp/"
// becomes "C:\TEMP". The trailing separators go while more than the drive's two characters are
// left, so the root "C:\" becomes "C:", the entry the constructor adds.
std::string FakeDos::KeyOf(const std::string& full_name) {
  std::string key = AsciiUpper(full_name);
  std::replace(key.begin(), key.end(), '/', '\\');
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

// "C:\A\B" gives "C:\A", and "C:\A" gives "C:". A key without a separator gives its first two
// characters, the drive. Expects a key as KeyOf makes it.
std::string FakeDos::ParentOf(const std::string& key) {
  const size_t separator = key.rfind('\\');
  return separator == std::string::npos ? key.substr(0, 2) : key.substr(0, separator);
}

bool FakeDos::DirectoryExists(const std::string& key) const {
  return std::find(directories_.begin(), directories_.end(), key) != directories_.end();
}

void FakeDos::AddDirectory(const std::string& full_name) {
  std::string key = KeyOf(full_name);
  // Climbs towards the root, adding what is missing, and stops at the first directory already
  // known, whose own parents were added with it. A bare drive such as "D:" has two characters and
  // is not added.
  while (key.size() > 2 && !DirectoryExists(key)) {
    directories_.push_back(key);
    key = ParentOf(key);
  }
}

// The parent directories are made as needed, and a file already there under the same key has its
// bytes replaced.
void FakeDos::AddFile(const std::string& full_name, const std::string& bytes) {
  const std::string key = KeyOf(full_name);
  AddDirectory(ParentOf(key));
  files_[key] = bytes;
}

void FakeDos::AddDevice(const std::string& full_name, const FakeDevice& device) {
  const std::string key = KeyOf(full_name);
  AddDirectory(ParentOf(key));
  devices_[key] = device;
}

void FakeDos::SetReadPattern(std::vector<uint16_t> sizes) {
  // A size of 0 is raised to 1: a successful read of no bytes is also what the end of the file
  // looks like, so a reader would stop there.
  for (uint16_t& size : sizes) size = std::max<uint16_t>(size, 1);
  read_pattern_ = std::move(sizes);
  read_pattern_next_ = 0;
}

bool FakeDos::HasFile(const std::string& full_name) const { return files_.count(KeyOf(full_name)) != 0; }

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakeDos::FileBytes(const std::string& full_name) const {
  const auto found = files_.find(KeyOf(full_name));
  return found == files_.end() ? std::string() : found->second;
}

std::string FakeDos::DeviceOutput(const std::string& full_name) const {
  const auto found = device_output_.find(KeyOf(full_name));
  return found == device_output_.end() ? std::string() : found->second;
}

std::vector<FakeEvent> FakeDos::CallsOf(FakeCall call) const {
  std::vector<FakeEvent> found;
  for (const FakeEvent& event : calls_) {
    if (event.call == call) found.push_back(event);
  }
  return found;
}

// The sizes asked for, in call order, whatever each read then got; failed reads are among them.
std::vector<uint16_t> FakeDos::ReadRequests(const std::string& full_name) const {
  const std::string key = KeyOf(full_name);
  std::vector<uint16_t> requests;
  for (const FakeEvent& event : calls_) {
    if (event.call == FakeCall::kRead && event.name == key) requests.push_back(event.count);
  }
  return requests;
}

// The count is what the caller asked for, the bytes are what was really moved, so a short transfer
// shows in the log as a difference between the two.
void FakeDos::LogTransfer(FakeCall call, const std::string& name, uint16_t count,
                          std::string bytes, Status status, size_t output_before) {
  FakeEvent event = Event(call, name, status);
  event.count = count;
  event.bytes = std::move(bytes);
  Log(std::move(event), output_before);
}

// output_before is the length of the standard output before the call, which places the call among
// the output written. The caller passes it because a write has already added to that output by
// now. The observer runs last, when the call has taken effect and its event is stored.
void FakeDos::Log(FakeEvent event, size_t output_before) {
  if (!logging_) return;
  event.standard_output_before = output_before;
  calls_.push_back(std::move(event));
  if (observer_) observer_(calls_.back());
}

// Gives the status a call must end with, or nothing when it is to go on. Faults are tried in
// order, and name_part matches anywhere in the name; an empty one matches every name. With an Ok
// status and take_bytes of 0 or more the call goes on, but moves at most that many bytes: a short
// transfer.
std::optional<Status> FakeDos::TakeFault(FakeCall call, const std::string& name, int* take_bytes) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->call != call || name.find(AsciiUpper(it->name_part)) == std::string::npos) continue;
    // With skip 2 the first two matching calls pass and the third is hit. The search goes on after
    // a skip, so one call can count down several faults and still be hit by a later one.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied, because erasing the entry would leave a reference to it dangling.
    const FakeFault fault = *it;
    if (!fault.repeat) faults_.erase(it);
    if (take_bytes != nullptr) *take_bytes = fault.take_bytes;
    if (fault.status.ok() && fault.take_bytes >= 0) return std::nullopt;
    return Fail(fault.status, fault.extended_error);
  }
  return std::nullopt;
}

// Refusals go through here so that the extended error is set together with the status returned.
Status FakeDos::Fail(const Status& status, uint16_t extended) {
  extended_error_ = extended;
  return status;
}

Status FakeDos::InvalidHandle() {
  return Fail(Status::Refused(syserr::kInvalidHandle), exterr::kInvalidHandle);
}

Handle FakeDos::NewHandle(const OpenHandle& open) {
  // The counter only goes up, so a closed handle's number is not given out again at once and its
  // late use is refused as invalid.
  const Handle handle = next_handle_++;
  handles_[handle] = open;
  return handle;
}

std::string FakeDos::NameOf(Handle handle) const {
  if (handle == kStdOutput) return kStandardOutputName;
  const auto found = handles_.find(handle);
  return found == handles_.end() ? std::string() : found->second.key;
}

Status FakeDos::CurrentDirectory(uint8_t drive, std::string& directory) {
  if (auto fault = TakeFault(FakeCall::kCurrentDirectory, "", nullptr)) return *fault;
  // Drive 0 is the current drive and 1 is A, so C is 3, one more than its number counted from 0.
  // Any other drive is looked up by letter: 4 gives 'A' + 4 - 1, 'D'.
  if (drive == 0 || drive == kDriveC + 1) {
    directory = current_directory_;
    return Status::Ok();
  }
  const auto found = other_drives_.find(static_cast<char>('A' + drive - 1));
  if (found == other_drives_.end()) {
    return Fail(Status::Refused(syserr::kInvalidDrive), exterr::kInvalidDrive);
  }
  directory = found->second;
  return Status::Ok();
}

// The order decides which error is reported: an injected fault, then an unknown drive, then a
// directory opened as a file. A missing file is "path not found" when its directory is missing
// too, otherwise "file not found". Devices are matched before directories and files.
Status FakeDos::OpenUnlogged(const std::string& key, Access access, Handle& handle) {
  if (auto fault = TakeFault(FakeCall::kOpen, key, nullptr)) return *fault;
  if (key[0] != 'C' && other_drives_.count(key[0]) == 0) {
    return Fail(Status::Refused(syserr::kInvalidDrive), exterr::kInvalidDrive);
  }
  if (devices_.count(key) != 0) {
    handle = NewHandle({Target::kDevice, key, access, 0});
    return Status::Ok();
  }
  if (DirectoryExists(key)) return Fail(Status::Refused(syserr::kAccessDenied), exterr::kAccessDenied);
  if (files_.count(key) == 0) {
    if (!DirectoryExists(ParentOf(key))) {
      return Fail(Status::Refused(syserr::kPathNotFound), exterr::kPathNotFound);
    }
    return Fail(Status::Refused(syserr::kFileNotFound), exterr::kFileNotFound);
  }
  handle = NewHandle({Target::kFile, key, access, 0});
  return Status::Ok();
}

Status FakeDos::Open(const std::string& full_name, Access access, Handle& handle) {
  const std::string key = KeyOf(full_name);
  const size_t output_before = standard_output_.size();
  const Status status = OpenUnlogged(key, access, handle);
  FakeEvent event = Event(FakeCall::kOpen, key, status);
  event.access = access;
  Log(std::move(event), output_before);
  return status;
}

Status FakeDos::CreateUnlogged(const std::string& key, Handle& handle) {
  if (auto fault = TakeFault(FakeCall::kCreate, key, nullptr)) return *fault;
  if (!DirectoryExists(ParentOf(key))) {
    return Fail(Status::Refused(syserr::kPathNotFound), exterr::kPathNotFound);
  }
  // An existing name is refused, not emptied. The status says only "access denied"; the extended
  // error tells that the file exists.
  if (DirectoryExists(key) || files_.count(key) != 0) {
    return Fail(Status::Refused(syserr::kAccessDenied), exterr::kFileExists);
  }
  files_[key] = "";
  handle = NewHandle({Target::kFile, key, Access::kWrite, 0});
  return Status::Ok();
}

Status FakeDos::Create(const std::string& full_name, uint8_t, Handle& handle) {
  const std::string key = KeyOf(full_name);
  const size_t output_before = standard_output_.size();
  const Status status = CreateUnlogged(key, handle);
  FakeEvent event = Event(FakeCall::kCreate, key, status);
  event.access = Access::kWrite;
  Log(std::move(event), output_before);
  return status;
}

Status FakeDos::ReadUnlogged(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
  got = 0;
  const auto found = handles_.find(handle);
  // Checked before the faults, so a bad handle does not use one up.
  if (found == handles_.end()) return InvalidHandle();
  OpenHandle& open = found->second;
  int take = -1;
  if (auto fault = TakeFault(FakeCall::kRead, open.key, &take)) return *fault;
  const std::string* source = nullptr;
  if (open.target == Target::kFile) source = &files_[open.key];
  if (open.target == Target::kDevice) source = &devices_[open.key].input;
  if (open.target == Target::kSerial) source = &serial_input_;
  if (source == nullptr) return Status::Ok();
  // The position belongs to the handle, so each newly opened handle reads from the start. Past the
  // end the inner minimum makes the rest 0, where a plain subtraction would wrap round.
  size_t n = std::min<size_t>(count, source->size() - std::min(open.position, source->size()));
  if (read_chunk_ != 0) n = std::min<size_t>(n, read_chunk_);
  if (!read_pattern_.empty()) {
    // The smallest limit wins: 512 asked, 100 left, chunks of 64 and a pattern entry of 10 give 10
    // bytes. The pattern moves on with each read that gets this far, at the end of the source too,
    // and starts again after its last entry.
    n = std::min<size_t>(n, read_pattern_[read_pattern_next_]);
    read_pattern_next_ = (read_pattern_next_ + 1) % read_pattern_.size();
  }
  if (take >= 0) n = std::min<size_t>(n, static_cast<size_t>(take));
  std::copy_n(source->data() + open.position, n, buffer);
  open.position += n;
  got = static_cast<uint16_t>(n);
  return Status::Ok();
}

Status FakeDos::Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
  const std::string name = NameOf(handle);
  const size_t output_before = standard_output_.size();
  const Status status = ReadUnlogged(handle, buffer, count, got);
  LogTransfer(FakeCall::kRead, name, count, BytesOf(buffer, status.ok() ? got : 0), status,
              output_before);
  return status;
}

Status FakeDos::WriteUnlogged(Handle handle, const uint8_t* buffer, uint16_t count,
                              uint16_t& written) {
  written = 0;
  std::string key = kStandardOutputName;
  OpenHandle* open = nullptr;
  if (handle != kStdOutput) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return InvalidHandle();
    open = &found->second;
    key = open->key;
  }
  int take = -1;
  if (auto fault = TakeFault(FakeCall::kWrite, key, &take)) return *fault;
  size_t n = count;
  if (take >= 0) n = std::min<size_t>(n, static_cast<size_t>(take));
  const std::string_view bytes(reinterpret_cast<const char*>(buffer), n);
  if (open == nullptr || open->target == Target::kStandardOutput) {
    standard_output_.append(bytes);
  } else if (open->target == Target::kPrinter) {
    printer_output_.append(bytes);
  } else if (open->target == Target::kSerial) {
    serial_output_.append(bytes);
  } else if (open->target == Target::kDevice) {
    device_output_[key].append(bytes);
  } else {
    std::string& file = files_[key];
    // As in DOS, writing no bytes cuts the file at the current position; the minimum keeps it from
    // growing a shorter file.
    if (count == 0) {
      file.resize(std::min(file.size(), open->position));
      return Status::Ok();
    }
    // A full disk shows as success with fewer bytes: with a limit of 100 and the position at 90, a
    // write of 20 takes 10, and the next takes 0.
    if (size_limit_ != 0) n = std::min(n, size_limit_ > open->position ? size_limit_ - open->position : 0);
    // Grown first, so that the replacement overwrites exactly n bytes; a gap between the old end
    // and the position is filled with zeros.
    if (file.size() < open->position + n) file.resize(open->position + n);
    file.replace(open->position, n, bytes.substr(0, n));
    open->position += n;
  }
  written = static_cast<uint16_t>(n);
  return Status::Ok();
}

// With logging off, neither the handle, the faults nor the size limit is looked at.
Status FakeDos::Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) {
  if (!logging_) {
    // Benchmark mode keeps nothing: every write takes all its bytes.
    written = count;
    return Status::Ok();
  }
  const std::string name = NameOf(handle);
  const size_t output_before = standard_output_.size();
  const Status status = WriteUnlogged(handle, buffer, count, written);
  LogTransfer(FakeCall::kWrite, name, count, BytesOf(buffer, status.ok() ? written : 0), status,
              output_before);
  return status;
}

Status FakeDos::SeekToEnd(Handle handle) {
  const auto found = handles_.find(handle);
  Status status = Status::Ok();
  if (found == handles_.end()) {
    status = InvalidHandle();
  } else if (auto fault = TakeFault(FakeCall::kSeek, found->second.key, nullptr)) {
    status = *fault;
  } else if (found->second.target == Target::kFile) {
    // Only files have an end to move to; on other targets the call succeeds and changes nothing.
    found->second.position = files_[found->second.key].size();
  }
  Log(Event(FakeCall::kSeek, NameOf(handle), status), standard_output_.size());
  return status;
}

Status FakeDos::Close(Handle handle) {
  const auto found = handles_.find(handle);
  // Taken before the entry is erased, as the fault search and the log still need it.
  const std::string name = NameOf(handle);
  Status status = Status::Ok();
  if (found == handles_.end()) {
    status = InvalidHandle();
  } else {
    // The handle is gone even when a fault makes the close fail, so a second close of it is
    // refused as invalid.
    handles_.erase(found);
    if (auto fault = TakeFault(FakeCall::kClose, name, nullptr)) status = *fault;
  }
  Log(Event(FakeCall::kClose, name, status), standard_output_.size());
  return status;
}

}  // namespace dos
