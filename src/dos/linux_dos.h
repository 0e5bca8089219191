// The DOS services on Linux. LinuxDos keeps the DOS rules: the handle
// table, the extended error of the last failed call, names and drives
// (linux_names.h), and a file made only where none is, never one the run did
// not create changed. Each open handle has a host file of its kind behind it
// (host_file.h), which keeps what its transfers take.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/created_files.h"
#include "dos/dos_services.h"
#include "dos/errno_codes.h"
#include "dos/host_file.h"
#include "dos/input_tally.h"
#include "dos/linux_names.h"

namespace dos {

// The Linux devices behind DOS's own: COM1 to COM4.
struct LinuxDevices {
  std::array<std::string, 4> serial_ports = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
};

class LinuxDos : public DosServices {
 public:
  explicit LinuxDos(LinuxDevices devices = {});
  ~LinuxDos() override;
  LinuxDos(const LinuxDos&) = delete;
  LinuxDos& operator=(const LinuxDos&) = delete;

  uint8_t MajorVersion() override;
  uint8_t CurrentDrive() override;
  Status CurrentDirectory(uint8_t drive, std::string& directory) override;
  Status Open(const std::string& full_name, Access access, Handle& handle) override;
  Status Create(const std::string& full_name, uint8_t attributes, Handle& handle) override;
  Status Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) override;
  Status Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) override;
  Status SeekToEnd(Handle handle) override;
  Status Close(Handle handle) override;
  Status GetDeviceInfo(Handle handle, uint16_t& info) override;
  Status SetDeviceInfo(Handle handle, uint16_t info) override;
  uint16_t ExtendedError() override;
  void ResetDisks() override;
  Status OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) override;
  Status OpenPrinter(int printer, Handle& handle) override;
  Status OpenConsoleOutput(Handle& handle) override;
  void ConsoleOutput(uint8_t ch) override;
  void FlushKeyboard() override;
  void WaitForKey() override;
  void Pause(int milliseconds) override;
  bool BreakChecking() override;
  void SetBreakChecking(bool on) override;
  void InstallKeyboardHandler() override;
  bool TakeBreakRequest() override;
  const volatile std::sig_atomic_t* BreakFlag() override;
  int EndingSignal() override;
  bool ScreenAvailable() override;
  int ScreenColumns() override;
  int CursorColumn() override;
  void ShowOnScreen(std::string_view cp437_text) override;
  void NextScreenRow() override;
  void RestoreAtEnd() override;

  // The Linux path a full DOS name stands for (see linux_names.h); a refusal
  // leaves its extended error to be asked for.
  Status ResolveName(const std::string& full_name, bool for_create, ResolvedName& resolved);

 private:
  // Keeps the report's extended error for function 59h.
  Status Report(const DosReport& report);
  Status ReportErrno(int error, FailedCall call, int fd);
  // A transfer's outcome in DOS terms, its count in `count`.
  Status ReportTransfer(const Transfer& transfer, FailedCall call, Handle handle, uint16_t& count);
  // A break, or a failure with its extended error.
  Status ReportUndone(const Transfer& transfer, FailedCall call, Handle handle);
  // What a host file held back could not be written (error is not 0): as a
  // write that took none of its bytes, or failed.
  Status ReportHeldBack(int error, Handle handle);
  // The host file of a handle; one is made for a handle the program did not
  // open here (the standard handles) on its first use. Inline, as each
  // console line looks its file up.
  HostFile& FileOf(Handle handle) {
    if (handle < files_.size() && files_[handle]) return *files_[handle];
    return MakeFileOf(handle);
  }
  HostFile& MakeFileOf(Handle handle);
  Handle Keep(std::unique_ptr<HostFile> file);
  // A regular file that is not the standard output's own: read ahead, or
  // gathered when the run created it, and written without the console first.
  bool IsPlainFile(const struct stat& info) const;
  // A write of zero bytes cuts only a file the run created.
  Status CutAtPositionOf(Handle handle);

  uint16_t extended_error_ = exterr::kNone;
  bool break_checking_ = true;
  WorkingDirectory working_;
  LinuxDevices devices_;
  Console console_;
  InputTally inputs_;
  CreatedFiles created_;
  // Indexed by handle, each console line looks its file up at once. After
  // what its files refer to, so that it goes first.
  std::vector<std::unique_ptr<HostFile>> files_;
  dev_t stdout_device_ = 0;
  ino_t stdout_inode_ = 0;
};

}  // namespace dos
