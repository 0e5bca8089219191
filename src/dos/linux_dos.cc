// The DOS services on Linux, a thin front over the modules beside it.
#include "dos/linux_dos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "dos/descriptors.h"
#include "dos/serial_port.h"
#include "dos/signals.h"

namespace dos {
namespace {

// Extended errors exist from version 3 on, so with 5 the program may ask for them.
constexpr uint8_t kDosVersion = 5;
constexpr mode_t kNewFileMode = 0666;  // before the umask, as every Linux tool creates

}  // namespace

LinuxDos::LinuxDos() {
  InstallProcessHandlers();
  // On the standard-output route the console's lines are gathered into
  // large writes; a terminal gets each line as it comes.
  gather_output_ = !isatty(STDOUT_FILENO);
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    // Device and inode together name the file. Both are remembered so that NoteOpened can
    // recognise the same file opened again by name; the inode stays 0 when the output is no
    // regular file.
    stdout_device_ = info.st_dev;
    stdout_inode_ = info.st_ino;
  }
}

// Called before each step here that waits, or that writes around the gathering, so that output
// appears in the order the program made it.
void LinuxDos::FlushOutput() {
  if (gather_output_) FlushGatheredOutput();
  terminal_.Flush();
}

// Null for handles that were never noted, such as a printer's or the duplicated console output;
// callers take that as not raw, not plain and without gathered blocks. Use the pointer only until
// handles_ next gains or loses an entry.
LinuxDos::HandleState* LinuxDos::StateOf(Handle handle) {
  for (HandleState& state : handles_) {
    if (state.handle == handle) return &state;
  }
  return nullptr;
}

// Asking twice gives the same entry, so Open and Create can call it again after NoteOpened.
LinuxDos::HandleState& LinuxDos::NoteHandle(Handle handle) {
  if (HandleState* known = StateOf(handle)) return *known;
  return handles_.emplace_back(handle);
}

// The kernel's file position lags behind by what is gathered: after two blocks of 512 bytes in a
// new file it may still be 0. Anything that uses the position or the size must call this first.
int LinuxDos::WriteGatheredBlocks(Handle handle) {
  HandleState* state = StateOf(handle);
  return state != nullptr && state->blocks ? state->blocks->Flush() : 0;
}

void LinuxDos::NoteRead(HandleState& state, uint16_t got) {
  inputs_.read += got;
  // With 100 bytes left by the size at opening and 512 read, the file has grown: both unread
  // counts drop by 100, not 512, so neither can wrap below zero.
  if (got > state.unread) inputs_.unsized = true;  // the file grew since it was opened
  const uint64_t taken = std::min<uint64_t>(got, state.unread);
  state.unread -= taken;
  inputs_.unread -= taken;
}

int LinuxDos::FinishGatheredBlocks(HandleState& state) {
  if (!state.blocks) return 0;
  const int error = state.blocks->Flush();
  // Room is given back even after a failed flush. The order matters: the cut goes by the file's
  // size, which is final only once the blocks are written.
  state.blocks->GiveBackRoom();
  return error;
}

bool LinuxDos::IsRaw(Handle handle) {
  const HandleState* state = StateOf(handle);
  return state != nullptr && state->raw;
}

void LinuxDos::NoteOpened(Handle handle, const struct stat& info) {
  HandleState& state = NoteHandle(handle);
  // The standard output's own file is read and written in order with it.
  const bool is_standard_output =
      info.st_dev == stdout_device_ && info.st_ino == stdout_inode_ && stdout_inode_ != 0;
  // Plain files are read through the read-ahead and written without flushing the console first.
  // When the caller's fstat failed, info is all zeros and the file counts as not plain.
  state.plain = S_ISREG(info.st_mode) && !is_standard_output;
}

LinuxDos::~LinuxDos() { RestoreAtEnd(); }

Status LinuxDos::Report(const DosReport& report) {
  // A success leaves the old value, so function 59h still tells of the last failure.
  if (!report.status.ok()) extended_error_ = report.extended_error;
  return report.status;
}

// An fd of -1 means there is no descriptor to ask, and the failure is reported as not from a
// character device. The errno comes by value, so the fstat inside IsCharacterDevice cannot disturb
// it.
Status LinuxDos::ReportErrno(int error, FailedCall call, int fd) {
  return Report(ReportForErrno(error, call, fd >= 0 && IsCharacterDevice(fd)));
}

uint8_t LinuxDos::MajorVersion() { return kDosVersion; }

uint8_t LinuxDos::CurrentDrive() { return kDriveC; }

Status LinuxDos::CurrentDirectory(uint8_t drive, std::string& directory) {
  return Report(DosCurrentDirectory(working_, drive, directory));
}

Status LinuxDos::ResolveName(const std::string& full_name, bool for_create,
                             ResolvedName& resolved) {
  return Report(ResolveDosName(working_, full_name, for_create, resolved));
}

Status LinuxDos::Open(const std::string& full_name, Access access, Handle& handle) {
  if (access == Access::kWrite) {
    // A hit skips name resolution and goes on with the state made at creation, gathered blocks
    // included, because Close left both in place.
    if (const std::optional<int> kept = created_.Reopen(full_name)) {
      handle = static_cast<Handle>(*kept);
      return Status::Ok();
    }
  }
  ResolvedName resolved;
  const Status found = ResolveName(full_name, false, resolved);
  if (!found.ok()) return found;
  // Neither O_CREAT nor O_TRUNC is given: a missing file fails with ENOENT and an existing one
  // keeps its contents.
  const int flags = access == Access::kRead ? O_RDONLY : O_WRONLY;
  const int fd = resolved.device
                     ? OpenDescriptor(resolved.path.c_str(), flags)
                     : OpenDescriptorAt(resolved.directory_fd, resolved.entry.c_str(), flags);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  struct stat info {};
  // Linux lets a directory be opened for reading, so it is refused here, with the same codes
  // EISDIR gives when it is opened for writing.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Report({Status::Refused(syserr::kAccessDenied), exterr::kAccessDenied});
  }
  handle = static_cast<Handle>(fd);
  NoteOpened(handle, info);
  HandleState& state = NoteHandle(handle);
  if (state.plain && access == Access::kRead) {
    // inputs_.unread is the sum of these counts over the open inputs. NoteRead and Close take off
    // the same amounts to keep it so.
    state.unread = static_cast<uint64_t>(info.st_size);
    inputs_.unread += state.unread;
  }
  return Status::Ok();
}

// A file is created only where none is: an existing one is never emptied.
Status LinuxDos::Create(const std::string& full_name, uint8_t, Handle& handle) {
  ResolvedName resolved;
  const Status found = ResolveName(full_name, true, resolved);
  if (!found.ok()) return found;
  // A device is opened, not created. It is not noted in created_, so its close is a real one.
  if (resolved.device) {
    const int fd = OpenDescriptor(resolved.path.c_str(), O_WRONLY);
    if (fd < 0) return ReportErrno(errno, FailedCall::kCreate, -1);
    handle = static_cast<Handle>(fd);
    return Status::Ok();
  }
  // O_EXCL makes the test for an existing file and the creation one step. An existing name gives
  // EEXIST, reported as access denied with extended error 50h.
  const int fd = OpenDescriptorAt(resolved.directory_fd, resolved.entry.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL, kNewFileMode);
  if (fd < 0) return ReportErrno(errno, FailedCall::kCreate, -1);
  created_.Note(full_name, fd);
  struct stat info {};
  fstat(fd, &info);
  handle = static_cast<Handle>(fd);
  NoteOpened(handle, info);
  HandleState& state = NoteHandle(handle);
  // The block size is the unit in which room is reserved. GatheredBlocks keeps the address of
  // inputs_, so later reads are seen in its estimates.
  if (state.plain) state.blocks.emplace(fd, static_cast<size_t>(info.st_blksize), inputs_);
  return Status::Ok();
}

Status LinuxDos::Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
  HandleState* state = StateOf(handle);
  if (state != nullptr && state->plain) {
    const long result = state->ahead.Read(buffer, count);
    if (result < 0) return ReportErrno(errno, FailedCall::kRead, handle);
    got = static_cast<uint16_t>(result);
    NoteRead(*state, got);
    return Status::Ok();
  }
  // Anything but a plain file may wait on the user: the console first.
  inputs_.unsized = true;
  // A prompt still gathered must be visible before the program waits for the answer.
  FlushOutput();
  // Bytes already typed are handed out first, without waiting; 0 means there were none.
  got = static_cast<uint16_t>(terminal_.TakeTypedAhead(handle, buffer, count));
  if (got > 0) return Status::Ok();
  // A FIFO's reader waits for a writer and for data, as a pipe's reader does.
  if (!WaitForDescriptor(handle, POLLIN, WaitCut::kBreak)) return Status::Break();
  while (true) {
    const ssize_t result = ::read(handle, buffer, count);
    // Zero bytes is the end of the input, reported as a success with got 0.
    if (result >= 0) {
      got = static_cast<uint16_t>(result);
      return Status::Ok();
    }
    if (errno == EINTR) {
      // Only a break request ends the wait; after another signal the read is tried again.
      if (BreakRequested()) return Status::Break();
      continue;
    }
    return ReportErrno(errno, FailedCall::kRead, handle);
  }
}

Status LinuxDos::GatherOutput(const uint8_t* buffer, uint16_t count, uint16_t& written) {
  // The whole count is reported as taken, whatever happens. An error may belong to bytes gathered
  // by earlier calls, so no exact number could be given for this one.
  written = count;
  const int error = GatherForStandardOutput(buffer, count);
  // A full disk or a file-size limit only takes bytes away, as in a short write.
  if (error == 0 || IsShortWrite(error)) return Status::Ok();
  return ReportErrno(error, FailedCall::kWrite, kStdOutput);
}

Status LinuxDos::Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) {
  // A count of zero goes to WriteThrough, where it means a cut. A duplicate of the standard output
  // has another handle number and goes there too, after a flush.
  if (handle == kStdOutput && gather_output_ && count > 0) return GatherOutput(buffer, count, written);
  return WriteThrough(handle, buffer, count, written);
}

// A full disk is no error here: the status is Ok with written below count, and the caller has to
// compare the two.
Status LinuxDos::WriteThrough(Handle handle, const uint8_t* buffer, uint16_t count,
                              uint16_t& written) {
  written = 0;
  HandleState* state = StateOf(handle);
  if (count == 0) {
    // The cut is made at the kernel's position, which is right only after the gathered blocks are
    // out.
    const int error = WriteGatheredBlocks(handle);
    if (error != 0) return WriteFailure(error, handle);
    return Report(created_.CutAtPosition(handle));
  }
  if (state != nullptr && state->blocks) {
    bool taken = false;
    const int error = state->blocks->Take(buffer, count, taken);
    // The error is from blocks gathered earlier; this block was not taken, so written stays 0.
    if (error != 0) return WriteFailure(error, handle);
    if (taken) {
      written = count;
      return Status::Ok();
    }
  }
  if (state == nullptr || !state->plain) FlushOutput();
  // A write may take only a part: if 200 of 512 bytes go, the next turn sends the 312 left from
  // buffer + 200.
  while (written < count) {
    const ssize_t result = ::write(handle, buffer + written, count - written);
    if (result > 0) {
      written = static_cast<uint16_t>(written + result);
      continue;
    }
    // A write that takes nothing and reports no error would otherwise repeat forever.
    if (result == 0) break;
    // Saved at once, since later calls may change errno.
    const int error = errno;
    // A device that waits (a FIFO's reader that reads nothing) is left when
    // an ending signal comes.
    if ((error == EINTR || error == EAGAIN) && EndingSignal() != 0) return Status::Break();
    if (error == EINTR) continue;
    if (IsShortWrite(error)) break;
    return ReportErrno(error, FailedCall::kWrite, handle);
  }
  return Status::Ok();
}

// A full disk or a file-size limit: the write simply took fewer bytes.
bool LinuxDos::IsShortWrite(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Gathered blocks that could not be written: as a write that took none of
// its bytes, or failed.
Status LinuxDos::WriteFailure(int error, Handle handle) {
  if (IsShortWrite(error)) return Status::Ok();
  return ReportErrno(error, FailedCall::kWrite, handle);
}

Status LinuxDos::SeekToEnd(Handle handle) {
  // SEEK_END goes by the size the kernel knows: with 1024 bytes still gathered it would stop 1024
  // bytes short.
  if (const int error = WriteGatheredBlocks(handle); error != 0) return WriteFailure(error, handle);
  if (lseek(handle, 0, SEEK_END) < 0) return ReportErrno(errno, FailedCall::kOther, handle);
  return Status::Ok();
}

Status LinuxDos::Close(Handle handle) {
  HandleState* state = StateOf(handle);
  // Done before the descriptor is kept or closed, as both the writing and the cut need it open. A
  // failure is held back until the close is finished.
  const int unwritten = state != nullptr ? FinishGatheredBlocks(*state) : 0;
  // The close right after the creation keeps the descriptor for the open that follows.
  if (!created_.KeepOnClose(handle)) {
    if (IsRaw(handle)) terminal_.LeaveRawTransfer(handle);
    // What was never read no longer counts as input to come: a file of 1000 bytes closed after 400
    // takes 600 off the sum.
    if (state != nullptr) inputs_.unread -= state->unread;
    std::erase_if(handles_, [handle](const HandleState& other) { return other.handle == handle; });
    // On Linux the descriptor is gone even when close reports EINTR. Trying again could close
    // another file that got the same number.
    if (::close(handle) != 0 && errno != EINTR) return ReportErrno(errno, FailedCall::kClose, -1);
  }
  if (unwritten != 0) return ReportErrno(unwritten, FailedCall::kWrite, -1);
  return Status::Ok();
}

Status LinuxDos::GetDeviceInfo(Handle handle, uint16_t& info) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return ReportErrno(errno, FailedCall::kOther, -1);
  // Pipes and FIFOs are also reported as disk files on C:, since only character devices have
  // device bits.
  if (!S_ISCHR(status.st_mode)) {
    info = devinfo::kDiskFileOnDriveC;
    return Status::Ok();
  }
  info = devinfo::kCharacterDevice;
  // A terminal gives 83h, or A3h in raw mode.
  if (isatty(handle)) info |= devinfo::kConsoleInput | devinfo::kConsoleOutput;
  // Device 1,3 is /dev/null on Linux; it gives 84h.
  if (status.st_rdev == makedev(1, 3)) info |= devinfo::kNulDevice;
  if (IsRaw(handle)) info |= devinfo::kRaw;
  return Status::Ok();
}

Status LinuxDos::SetDeviceInfo(Handle handle, uint16_t info) {
  if ((info & ~devinfo::kSettableBits) != 0 || !IsCharacterDevice(handle)) {
    return Report({Status::Refused(syserr::kInvalidFunction), exterr::kInvalidFunction});
  }
  // Other character devices accept the call without any change, so GetDeviceInfo will not show the
  // raw bit afterwards.
  if (!isatty(handle)) return Status::Ok();
  const bool raw = (info & devinfo::kRaw) != 0;
  // Raw mode is entered and left only on a real change, so asking twice for raw does not enter it
  // twice.
  if (raw == IsRaw(handle)) return Status::Ok();
  if (!raw) {
    NoteHandle(handle).raw = false;
    terminal_.LeaveRawTransfer(handle);
    return Status::Ok();
  }
  const Status entered = Report(terminal_.EnterRawTransfer(handle));
  // Marked only after success, because Close leaves raw mode for handles marked raw.
  if (entered.ok()) NoteHandle(handle).raw = true;
  return entered;
}

uint16_t LinuxDos::ExtendedError() { return extended_error_; }

void LinuxDos::ResetDisks() { sync(); }

Status LinuxDos::OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) {
  int fd = -1;
  const Status opened = Report(OpenSerialDescriptor(port, settings, fd));
  if (!opened.ok()) return opened;
  handle = static_cast<Handle>(fd);
  // GetDeviceInfo then reports the line as raw. It is not marked plain, so reads wait for data and
  // writes flush the console first.
  NoteHandle(handle).raw = true;
  return opened;
}

Status LinuxDos::OpenPrinter(int printer, Handle& handle) {
  // DOS counts printers from 1 and Linux from 0: printer 1 is /dev/lp0.
  const std::string path = "/dev/lp" + std::to_string(printer - 1);
  const int fd = OpenDescriptor(path.c_str(), O_WRONLY);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

Status LinuxDos::OpenConsoleOutput(Handle& handle) {
  // The duplicate gets the lowest free number from 3 up, never a standard one. Closing it leaves
  // the standard output open.
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return ReportErrno(errno, FailedCall::kOpen, -1);
  handle = static_cast<Handle>(fd);
  return Status::Ok();
}

void LinuxDos::ConsoleOutput(uint8_t ch) {
  // The character below goes straight to the descriptor and would otherwise overtake gathered
  // lines.
  FlushOutput();
  const char byte = static_cast<char>(ch);
  WriteWhole(STDOUT_FILENO, &byte, 1);
}

void LinuxDos::FlushKeyboard() {
  FlushOutput();
  terminal_.FlushKeyboard();
}

void LinuxDos::WaitForKey() {
  FlushOutput();
  terminal_.WaitForKey();
}

void LinuxDos::Pause(int milliseconds) {
  FlushOutput();
  // 1500 ms become 1 second and 500,000,000 nanoseconds; nanosleep requires the second part to
  // stay below one billion.
  struct timespec delay {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep writes the time left back into delay, so an interrupted pause goes on with the rest
  // instead of starting again. An ending signal cuts it short; a break request alone does not.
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
  terminal_.KeepQueuedOutput();
}

// The dos:: is needed: without it the method would call itself.
bool LinuxDos::TakeBreakRequest() { return dos::TakeBreakRequest(); }

const volatile std::sig_atomic_t* LinuxDos::BreakFlag() { return BreakRequestFlag(); }

int LinuxDos::EndingSignal() { return dos::EndingSignal(); }

bool LinuxDos::ScreenAvailable() { return terminal_.ScreenAvailable(); }

int LinuxDos::ScreenColumns() { return terminal_.Columns(); }

int LinuxDos::CursorColumn() { return terminal_.CursorColumn(); }

void LinuxDos::ShowOnScreen(std::string_view cp437_text) { terminal_.Show(cp437_text); }

void LinuxDos::NextScreenRow() { terminal_.NextRow(); }

// Output goes first, while the terminal is still as the program set it.
void LinuxDos::RestoreAtEnd() {
  FlushOutput();
  // Blocks of a file the run did not close, as after a failed close.
  for (HandleState& state : handles_) FinishGatheredBlocks(state);
  created_.CloseKept();
  terminal_.Restore();
  RestoreInterrupt();
  // Last, because the process may end here and nothing after it would be put back.
  EndBySignalIfNoted();
}

}  // namespace dos
