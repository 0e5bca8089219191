// The DOS services on Linux: drive C: is the Linux root, names are looked up
// without regard to letter case, errno values become DOS error codes and
// critical errors, and the terminal stands in for the text screen.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "dos/dos_services.h"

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
  bool ScreenAvailable() override;
  int ScreenColumns() override;
  int CursorColumn() override;
  void ShowOnScreen(std::string_view cp437_text) override;
  void NextScreenRow() override;
  void RestoreAtEnd() override;

  // The Linux path a full DOS name stands for, by the lookup rules; for a
  // name to be created the last part is taken exactly as given.
  // A DOS device name gives its device, and *device is set.
  Status ResolveName(const std::string& full_name, bool for_create, std::string& path,
                     bool* device = nullptr);

 private:
  Status Refuse(uint16_t code, uint16_t extended);
  Status FromErrno(int error, int fd);
  Status SetRawTransfer(int fd, bool raw);
  int KeyboardDescriptor();
  int ScreenDescriptor();
  void FlushScreen();

  uint16_t extended_error_ = 0;
  bool break_checking_ = true;
  int tty_descriptor_ = -2;  // -2: not opened yet; -1: there is none
  int screen_descriptor_ = -2;
  bool screen_touched_ = false;
  bool colour_on_ = false;
  std::string screen_pending_;
};

}  // namespace dos
