// The DOS services on Linux: a thin front over the name mapping, the errno
// mapping, the terminal protocol and the serial ports. It also keeps the
// promise that a run never changes a file it did not create.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/created_files.h"
#include "dos/dos_services.h"
#include "dos/errno_codes.h"
#include "dos/gathered_blocks.h"
#include "dos/linux_names.h"
#include "dos/read_ahead.h"
#include "dos/signals.h"
#include "dos/terminal.h"

namespace dos {

class LinuxDos : public DosServices {
 public:
  LinuxDos();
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
  // Everything gathered for the standard output and the screen, written.
  void FlushOutput();
  // What the layer knows of a handle it handed out.
  struct HandleState {
    explicit HandleState(Handle h) : handle(h), ahead(h) {}
    Handle handle;
    // A regular file other than the standard output's: read ahead, and
    // written without the console's gathered bytes going out first.
    bool plain = false;
    // A terminal in raw transfer or a serial port: set up by the program,
    // put back when it closes.
    bool raw = false;
    ReadAhead ahead;
    // A plain file opened for reading: what is left of its size at opening.
    uint64_t unread = 0;
    // A regular file the run created: its blocks are gathered.
    std::optional<GatheredBlocks> blocks;
  };
  HandleState* StateOf(Handle handle);
  HandleState& NoteHandle(Handle handle);
  // The gathered blocks of the handle's file written, before anything else
  // is done with it; 0 or the errno of a failed write.
  int WriteGatheredBlocks(Handle handle);
  // At a close: the gathered blocks written and the room past them given back.
  int FinishGatheredBlocks(HandleState& state);
  // Bytes of a plain file handed to the program, in the tally of the input.
  void NoteRead(HandleState& state, uint16_t got);
  bool IsRaw(Handle handle);
  void NoteOpened(Handle handle, const struct stat& info);
  Status GatherOutput(const uint8_t* buffer, uint16_t count, uint16_t& written);
  static bool IsShortWrite(int error);
  Status WriteFailure(int error, Handle handle);
  // A write that goes to the system at once, or into a file's gathered blocks.
  Status WriteThrough(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written);

  uint16_t extended_error_ = exterr::kNone;
  bool break_checking_ = true;
  WorkingDirectory working_;
  Terminal terminal_{ConventionsFromEnvironment()};
  CreatedFiles created_;
  std::vector<HandleState> handles_;
  InputTally inputs_;
  bool gather_output_ = false;
  dev_t stdout_device_ = 0;
  ino_t stdout_inode_ = 0;
};

}  // namespace dos
