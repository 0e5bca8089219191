// The DOS rules over the host files of the handles.
#include "dos/linux_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "dos/descriptors.h"
#include "dos/device_file.h"
#include "dos/input_file.h"
#include "dos/output_file.h"
#include "dos/serial_port.h"
#include "dos/signals.h"

namespace dos {
namespace {

constexpr uint8_t kDosVersion = 5;
constexpr mode_t kNewFileMode = 0666;  // before the umask, as every Linux tool creates

}  // namespace

// The standard output is remembered by device and inode, but only where it is a regular file.
// IsPlainFile compares later opens with that pair and takes an inode of 0 to mean there is none.
LinuxDos::LinuxDos(LinuxDevices devices) : devices_(std::move(devices)) {
  InstallProcessHandlers();
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    stdout_device_ = info.st_dev;
    stdout_inode_ = info.st_ino;
  }
}

LinuxDos::~LinuxDos() { RestoreAtEnd(); }

Status LinuxDos::Report(const DosReport& report) {
  // A call that succeeds leaves the code alone, so ExtendedError still answers for the last
  // failure after it.
  if (!report.status.ok()) extended_error_ = report.extended_error;
  return report.status;
}

// Callers pass -1 where no descriptor is left to look at; the failure then counts as one of a
// disk, not of a character device. The error comes by value because the look at the descriptor may
// change errno.
Status LinuxDos::ReportErrno(int error, FailedCall call, int fd) {
  return Report(ReportForErrno(error, call, fd >= 0 && IsCharacterDevice(fd)));
}

Status LinuxDos::ReportTransfer(const Transfer& transfer, FailedCall call, Handle handle, uint16_t& count) {
  // The count is set for a failure or a break too, where it is 0.
  count = transfer.count;
  if (transfer.kind == Transfer::Kind::kDone) return Status::Ok();
  return ReportUndone(transfer, call, handle);
}

// Apart from the transfers that succeed, which every console line makes.
[[gnu::cold]] Status LinuxDos::ReportUndone(const Transfer& transfer, FailedCall call, Handle handle) {
  // A break is no DOS error: the extended error stays as it was.
  if (transfer.kind == Transfer::Kind::kBreak) return Status::Break();
  return ReportErrno(transfer.error, call, handle);
}

// Both callers return this answer at once, so after a full disk the call reports success although
// neither the cut nor the seek was made.
Status LinuxDos::ReportHeldBack(int error, Handle handle) {
  if (IsShortWrite(error)) return Status::Ok();
  return ReportErrno(error, FailedCall::kWrite, handle);
}

[[gnu::cold]] HostFile& LinuxDos::MakeFileOf(Handle handle) {
  if (handle == kStdOutput && console_.gathers()) {
    return *files_[Keep(std::make_unique<GatheredOutputFile>(handle, console_, inputs_))];
  }
  return *files_[Keep(std::make_unique<DeviceFile>(handle, console_, inputs_))];
}

// The handle is the descriptor's own number, which is why other methods pass it straight to system
// calls. Descriptor 7 in a table of three slots makes it eight long, with 3 to 6 empty, so a slot
// has to be tested before use.
Handle LinuxDos::Keep(std::unique_ptr<HostFile> file) {
  const auto handle = static_cast<Handle>(file->fd());
  if (handle >= files_.size()) files_.resize(handle + 1u);
  files_[handle] = std::move(file);
  return handle;
}

// The standard output's own file is read and written in order with it.
bool LinuxDos::IsPlainFile(const struct stat& info) const {
  // Device and inode together name a file, so the standard output's file is recognised through
  // another path or a hard link as well.
  const bool standard_output = info.st_dev == stdout_device_ && info.st_ino == stdout_inode_ && stdout_inode_ != 0;
  return S_ISREG(info.st_mode) && !standard_output;
}

uint8_t LinuxDos::MajorVersion() { return kDosVersion; }

uint8_t LinuxDos::CurrentDrive() { return kDriveC; }

Status LinuxDos::CurrentDirectory(uint8_t drive, std::string& directory) {
  return Report(DosCurrentDirectory(working_, drive, directory));
}

Status LinuxDos::ResolveName(const std::string& full_name, bool for_create, ResolvedName& resolved) {
  return Report(ResolveDosName(working_, full_name, for_create, resolved));
}

Status LinuxDos::Open(const std::string& full_name, Access access, Handle& handle) {
  if (access == Access::kWrite) {
    // A kept descriptor still has its host file in the table, since Close left both in place, so
    // nothing is made or resolved again.
    if (const std::optional<int> kept = created_.Reopen(full_name)) {
      handle = static_cast<Handle>(*kept);
      return Status::Ok();
    }
  }
  ResolvedName resolved;
  const Status found = ResolveName(full_name, false, resolved);
  if (!found.ok()) return found;
  const int flags = access == Access::kRead ? O_RDONLY : O_WRONLY;
  // A file is opened relative to the directory already resolved, so its path is not walked a
  // second time.
  const int fd = resolved.device
                     ? OpenDescriptor(resolved.path.c_str(), flags)
                     : OpenDescriptorAt(resolved.directory_fd, resolved.entry.c_str(), flags);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  // Linux lets a directory be opened for reading, so it has to be turned away here; an open for
  // writing fails by itself.
  if (known && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Report({Status::Refused(syserr::kAccessDenied), exterr::kAccessDenied});
  }
  if (known && IsPlainFile(info)) {
    // A file opened for writing adds nothing to the tally: its bytes will not be read, and
    // counting them would make OutputFile's forecast too large.
    const uint64_t unread = access == Access::kRead ? static_cast<uint64_t>(info.st_size) : 0;
    handle = Keep(std::make_unique<InputFile>(fd, unread, inputs_));
  } else {
    handle = Keep(std::make_unique<DeviceFile>(fd, console_, inputs_));
  }
  return Status::Ok();
}

// A file is created only where none is: an existing one is never emptied.
Status LinuxDos::Create(const std::string& full_name, uint8_t, Handle& handle) {
  ResolvedName resolved;
  const Status found = ResolveName(full_name, true, resolved);
  if (!found.ok()) return found;
  if (resolved.device) {
    const int fd = OpenDescriptor(resolved.path.c_str(), O_WRONLY);
    if (fd < 0) return ReportErrno(errno, FailedCall::kCreate, -1);
    handle = Keep(std::make_unique<DeviceFile>(fd, console_, inputs_));
    return Status::Ok();
  }
  // O_EXCL makes the test and the creation one step: an existing name fails with EEXIST, even a
  // symbolic link that leads nowhere.
  const int fd = OpenDescriptorAt(resolved.directory_fd, resolved.entry.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                  kNewFileMode);
  if (fd < 0) return ReportErrno(errno, FailedCall::kCreate, -1);
  // The note is what later calls go by: Open may take the descriptor up again, Close may keep it,
  // and CutAtPositionOf cuts no file without it.
  created_.Note(full_name, fd);
  struct stat info {};
  if (fstat(fd, &info) == 0 && IsPlainFile(info)) {
    handle = Keep(std::make_unique<OutputFile>(fd, static_cast<size_t>(info.st_blksize), inputs_));
  } else {
    handle = Keep(std::make_unique<DeviceFile>(fd, console_, inputs_));
  }
  return Status::Ok();
}

Status LinuxDos::Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
  return ReportTransfer(FileOf(handle).Read(buffer, count), FailedCall::kRead, handle, got);
}

Status LinuxDos::Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) {
  // The cut below does not touch the count, so it is cleared before the two ways part.
  written = 0;
  if (count == 0) return CutAtPositionOf(handle);
  return ReportTransfer(FileOf(handle).Write(buffer, count), FailedCall::kWrite, handle, written);
}

// What the file held back that could not be written ends the call there,
// as a write that took none of its bytes, or failed. Apart from the writes
// of bytes, which every console line makes.
[[gnu::cold]] Status LinuxDos::CutAtPositionOf(Handle handle) {
  if (const int error = FileOf(handle).WriteHeldBack(); error != 0) return ReportHeldBack(error, handle);
  struct stat info {};
  if (fstat(handle, &info) != 0) return Report(ReportForErrno(errno, FailedCall::kOther, false));
  // A device or a pipe has no length to cut, and the call succeeds.
  if (!S_ISREG(info.st_mode)) return Status::Ok();
  // A regular file the run did not create, a redirected standard output among them, is refused
  // with code 5 rather than shortened.
  if (!created_.Holds(handle)) return Report({Status::Refused(syserr::kAccessDenied), exterr::kAccessDenied});
  if (const int error = CutAtPosition(handle); error != 0) {
    return Report(ReportForErrno(error, FailedCall::kOther, false));
  }
  return Status::Ok();
}

Status LinuxDos::SeekToEnd(Handle handle) {
  // The system knows only the bytes it was given: with 1024 written and 512 held back, the end
  // would be found at 1024, not 1536.
  if (const int error = FileOf(handle).WriteHeldBack(); error != 0) return ReportHeldBack(error, handle);
  if (lseek(handle, 0, SEEK_END) < 0) return ReportErrno(errno, FailedCall::kOther, handle);
  return Status::Ok();
}

Status LinuxDos::Close(Handle handle) {
  // Held-back bytes need the descriptor, so they go out first. A failure is kept until the
  // descriptor has been dealt with, so that the handle does not stay open because of it.
  const int unwritten = handle < files_.size() && files_[handle] ? files_[handle]->Finish() : 0;
  // The close right after the creation keeps the descriptor for the open that follows.
  if (!created_.KeepOnClose(handle)) {
    // The host file goes before its descriptor: a DeviceFile's destructor still uses it to take
    // the terminal out of raw transfer.
    if (handle < files_.size()) files_[handle].reset();
    // Linux has released the descriptor even when close reports EINTR. Calling again could close a
    // file that has since been given the same number.
    if (::close(handle) != 0 && errno != EINTR) return ReportErrno(errno, FailedCall::kClose, -1);
  }
  // Unlike ReportHeldBack, this reports a full disk as a failed write, for no later call on the
  // handle could show the loss.
  if (unwritten != 0) return ReportErrno(unwritten, FailedCall::kWrite, -1);
  return Status::Ok();
}

Status LinuxDos::GetDeviceInfo(Handle handle, uint16_t& info) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return ReportErrno(errno, FailedCall::kOther, -1);
  // Whatever is no character device, a pipe or a FIFO included, is reported as a disk file on
  // drive C.
  if (!S_ISCHR(status.st_mode)) {
    info = devinfo::kDiskFileOnDriveC;
    return Status::Ok();
  }
  // A terminal comes to 0x80 + 0x01 + 0x02 = 0x83, or 0xA3 in raw transfer; the null device gives
  // 0x84.
  info = devinfo::kCharacterDevice;
  if (isatty(handle)) info |= devinfo::kConsoleInput | devinfo::kConsoleOutput;
  // Major 1, minor 3 is /dev/null on Linux, whatever name it was opened by.
  if (status.st_rdev == makedev(1, 3)) info |= devinfo::kNulDevice;
  if (FileOf(handle).raw()) info |= devinfo::kRaw;
  return Status::Ok();
}

Status LinuxDos::SetDeviceInfo(Handle handle, uint16_t info) {
  // A word such as 0x0183 is refused for its high byte, even on a terminal.
  if ((info & ~devinfo::kSettableBits) != 0 || !IsCharacterDevice(handle)) {
    return Report({Status::Refused(syserr::kInvalidFunction), exterr::kInvalidFunction});
  }
  // Other character devices accept the word and nothing changes. On a terminal the raw bit alone
  // is acted on.
  if (!isatty(handle)) return Status::Ok();
  // A terminal is never a plain file: its host file is a device's.
  auto* device = dynamic_cast<DeviceFile*>(&FileOf(handle));
  if (device == nullptr) return Status::Ok();
  return Report(device->SetRaw((info & devinfo::kRaw) != 0));
}

uint16_t LinuxDos::ExtendedError() { return extended_error_; }

void LinuxDos::ResetDisks() { sync(); }

Status LinuxDos::OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) {
  // Ports count from 1, so port 1 is the first entry of the list.
  if (port < 1 || port > static_cast<int>(devices_.serial_ports.size())) {
    return Report({Status::Refused(syserr::kFileNotFound), exterr::kFileNotFound});
  }
  int fd = -1;
  const Status opened = Report(OpenSerialDescriptor(devices_.serial_ports[port - 1], settings, fd));
  if (!opened.ok()) return opened;
  handle = Keep(std::make_unique<SerialPortFile>(fd, console_, inputs_));
  return opened;
}

Status LinuxDos::OpenPrinter(int printer, Handle& handle) {
  // Printer 1 is /dev/lp0. The number is not checked; one without a device fails in the open.
  const std::string path = "/dev/lp" + std::to_string(printer - 1);
  const int fd = OpenDescriptor(path.c_str(), O_WRONLY);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  handle = Keep(std::make_unique<DeviceFile>(fd, console_, inputs_));
  return Status::Ok();
}

Status LinuxDos::OpenConsoleOutput(Handle& handle) {
  // The duplicate can be closed without closing the standard output itself, and starting at 3
  // keeps it clear of the standard descriptors.
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  handle = Keep(std::make_unique<DeviceFile>(fd, console_, inputs_));
  return Status::Ok();
}

void LinuxDos::ConsoleOutput(uint8_t ch) {
  // This byte goes past the gathering, so whatever was gathered earlier must leave first to keep
  // the order.
  console_.Flush();
  const char byte = static_cast<char>(ch);
  console_.writer().WriteWhole(STDOUT_FILENO, std::string_view(&byte, 1));
}

void LinuxDos::FlushKeyboard() {
  console_.Flush();
  console_.terminal().FlushKeyboard();
}

void LinuxDos::WaitForKey() {
  // What the user is to answer must be visible before the wait begins.
  console_.Flush();
  console_.terminal().WaitForKey();
}

void LinuxDos::Pause(int milliseconds) {
  console_.Flush();
  // 1500 ms become 1 s and 500000000 ns; the nanoseconds have to stay below one second.
  struct timespec delay {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep puts the time still left back into delay, so a signal does not lengthen the pause.
  // An ending signal stops it early.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR && EndingSignal() == 0) {
  }
}

bool LinuxDos::BreakChecking() { return break_checking_; }

// With break checking off the interrupt key no longer ends the process; once
// the keyboard handler is in, it only notes the request.
void LinuxDos::SetBreakChecking(bool on) {
  break_checking_ = on;
  if (on) {
    RestoreInterrupt();
  } else {
    IgnoreInterrupt();
  }
}

void LinuxDos::InstallKeyboardHandler() {
  NoteInterruptAsBreak();
  console_.terminal().KeepQueuedOutput();
}

// The qualified name reaches the free function; without it the method would call itself without
// end. EndingSignal does the same.
bool LinuxDos::TakeBreakRequest() { return dos::TakeBreakRequest(); }

const volatile std::sig_atomic_t* LinuxDos::BreakFlag() { return BreakRequestFlag(); }

int LinuxDos::EndingSignal() { return dos::EndingSignal(); }

bool LinuxDos::ScreenAvailable() { return console_.terminal().ScreenAvailable(); }

int LinuxDos::ScreenColumns() { return console_.terminal().Columns(); }

int LinuxDos::CursorColumn() { return console_.terminal().CursorColumn(); }

void LinuxDos::ShowOnScreen(std::string_view cp437_text) { console_.terminal().Show(cp437_text); }

void LinuxDos::NextScreenRow() { console_.terminal().NextRow(); }

void LinuxDos::RestoreAtEnd() {
  console_.Flush();
  // What files the run did not close hold back, as after a failed close.
  for (const std::unique_ptr<HostFile>& file : files_) {
    // The result is dropped: no call is left that could report it.
    if (file) file->Finish();
  }
  // Kept descriptors are closed only now, because their host files in the table may just have
  // written through them.
  created_.CloseKept();
  console_.terminal().Restore();
  RestoreInterrupt();
  // This comes last because the process may end here by the signal, and nothing after it would
  // then be put back.
  EndBySignalIfNoted();
}

}  // namespace dos
