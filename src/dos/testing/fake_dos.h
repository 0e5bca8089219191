// An in-memory DOS for tests: files and directories by full name, a console
// that records what reached it, and faults that make any call refuse, take
// fewer bytes or raise a critical error.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_services.h"

namespace dos {

enum class FakeCall : uint8_t {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kClose,
  kGetDeviceInfo,
  kSetDeviceInfo,
  kCurrentDirectory,
  kOpenSerialPort,
  kOpenPrinter,
  kOpenConsoleOutput,
};

// Makes one call fail. A fault matches a call of its kind whose name (for
// opening calls) or handle's name (for transfers) contains name_part; the first
// `skip` matching calls pass, the next one fails, then the fault is spent
// (unless `repeat`).
struct FakeFault {
  FakeCall call = FakeCall::kOpen;
  std::string name_part;
  int skip = 0;
  bool repeat = false;
  Status status = Status::Ok();  // kOk with take_bytes set: a short transfer
  uint16_t extended_error = 0;
  int take_bytes = -1;
};

// One call as the fake saw it, in the order of the calls.
struct FakeEvent {
  FakeCall call = FakeCall::kOpen;
  // The full name for an opening call, the handle's name for a transfer,
  // "STDOUT" for the standard output.
  std::string name;
  Access access = Access::kRead;
  uint16_t count = 0;  // the bytes asked for by a read or a write
  std::string bytes;   // the bytes a read gave or a write took
  Status status;
  size_t standard_output_before = 0;  // what the standard output held before the call
};

// A character device reachable by full name (as CON or NUL are).
struct FakeDevice {
  uint16_t info = devinfo::kCharacterDevice;
  std::string input;  // bytes a read yields, one request after another
  bool refuse_raw = false;
};

class FakeDos : public DosServices {
 public:
  FakeDos();

  // Setting the scene. Names are full names; letter case and the kind of
  // separator do not matter.
  void AddFile(const std::string& full_name, const std::string& bytes);
  void AddDirectory(const std::string& full_name);
  void AddDevice(const std::string& full_name, const FakeDevice& device);
  void SetCurrentDirectory(const std::string& directory) { current_directory_ = directory; }
  void AddDrive(char letter, const std::string& directory) { other_drives_[letter] = directory; }
  void AddFault(const FakeFault& fault) { faults_.push_back(fault); }
  void SetConsole(bool stdin_is_console, bool stdout_is_console);
  void SetVersion(uint8_t major) { version_ = major; }
  // At most this many bytes per read request; 0 for no limit.
  void SetReadChunk(uint16_t bytes) { read_chunk_ = bytes; }
  // Read requests on files and devices take at most these sizes in turn,
  // starting again with the first after the last; a size of 0 counts as 1,
  // so a read before the end always gives a byte. Applies together with the
  // chunk above; an empty pattern sets no limit.
  void SetReadPattern(std::vector<uint16_t> sizes);
  // Writes that would take a file past this size are short, as with a
  // file-size limit; 0 for no limit.
  void SetFileSizeLimit(size_t bytes) { size_limit_ = bytes; }
  // Break checks are counted only where a test asks for it: the break flag
  // then stays set, so that every check asks the fake and is counted (a run
  // without a break pending never asks, as in production).
  void CountBreakChecks() { break_flag_ = 1; counting_ = true; }
  // The break key is noted just before the given break check (1 = the first);
  // counts the break checks.
  void RequestBreakAtCheck(long check) {
    CountBreakChecks();
    break_at_check_ = check;
  }
  // A signal from outside that ends the process is noted just before the
  // given break check; from then on every break check reports it. Counts
  // the break checks.
  void SendEndingSignalAtCheck(long check, int signal_number) {
    CountBreakChecks();
    ending_at_check_ = check;
    ending_signal_sent_ = signal_number;
  }
  // The break key, pressed now: noted for the next break check, as the
  // keyboard handler notes it.
  void PressBreakKey() {
    break_pressed_ = true;
    break_flag_ = 1;
  }
  void SetScreen(bool available, int columns, int cursor_column);
  void SetSerialInput(const std::string& bytes) { serial_input_ = bytes; }
  // The extended error the next function 59h reports.
  void SetExtendedError(uint16_t extended) { extended_error_ = extended; }
  // For benchmarks, where the fake's own bookkeeping would hide the
  // program's cost: calls are not noted, and writes take their bytes and
  // keep nothing.
  void SetBenchmarkMode(bool on) { logging_ = !on; }
  // Called after every logged call, with its event; for a test that must see
  // the program's state at that moment.
  void SetCallObserver(std::function<void(const FakeEvent&)> observer) {
    observer_ = std::move(observer);
  }

  // What happened.
  bool HasFile(const std::string& full_name) const;
  std::string FileBytes(const std::string& full_name) const;
  // Everything that reached the standard output, in order.
  const std::string& standard_output() const { return standard_output_; }
  // The screen as text: rows ended by "\n".
  const std::string& screen() const { return screen_; }
  std::string DeviceOutput(const std::string& full_name) const;
  const std::string& printer_output() const { return printer_output_; }
  const std::string& serial_output() const { return serial_output_; }
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // Every call that opens, creates, reads, writes, moves or closes, in order.
  const std::vector<FakeEvent>& calls() const { return calls_; }
  std::vector<FakeEvent> CallsOf(FakeCall call) const;
  // The size of every read request, in order, for the named file.
  std::vector<uint16_t> ReadRequests(const std::string& full_name) const;
  // The break checks that asked the fake: all of them once CountBreakChecks
  // was called.
  long break_checks() const { return break_checks_; }
  int keys_waited() const { return keys_waited_; }
  int disk_resets() const { return disk_resets_; }
  bool restored() const { return restored_; }
  bool break_checking() const { return break_checking_; }

  // DosServices.
  uint8_t MajorVersion() override { return version_; }
  uint8_t CurrentDrive() override { return kDriveC; }
  Status CurrentDirectory(uint8_t drive, std::string& directory) override;
  Status Open(const std::string& full_name, Access access, Handle& handle) override;
  Status Create(const std::string& full_name, uint8_t attributes, Handle& handle) override;
  Status Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) override;
  Status Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written) override;
  Status SeekToEnd(Handle handle) override;
  Status Close(Handle handle) override;
  Status GetDeviceInfo(Handle handle, uint16_t& info) override;
  Status SetDeviceInfo(Handle handle, uint16_t info) override;
  uint16_t ExtendedError() override { return extended_error_; }
  void ResetDisks() override { ++disk_resets_; }
  Status OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) override;
  Status OpenPrinter(int printer, Handle& handle) override;
  Status OpenConsoleOutput(Handle& handle) override;
  void ConsoleOutput(uint8_t ch) override { standard_output_.push_back(static_cast<char>(ch)); }
  void FlushKeyboard() override {}
  void WaitForKey() override { ++keys_waited_; }
  void Pause(int) override {}
  bool BreakChecking() override { return break_checking_; }
  void SetBreakChecking(bool on) override { break_checking_ = on; }
  void InstallKeyboardHandler() override { keyboard_handler_ = true; }
  bool TakeBreakRequest() override;
  const volatile std::sig_atomic_t* BreakFlag() override { return &break_flag_; }
  int EndingSignal() override { return ending_signal_; }
  bool ScreenAvailable() override { return screen_available_; }
  int ScreenColumns() override { return screen_columns_; }
  int CursorColumn() override { return cursor_column_; }
  void ShowOnScreen(std::string_view cp437_text) override { screen_.append(cp437_text); }
  void NextScreenRow() override { screen_.push_back('\n'); }
  void RestoreAtEnd() override { restored_ = true; }

  struct SerialOpen {
    int port;
    SerialSettings settings;
  };
  const std::vector<SerialOpen>& serial_opens() const { return serial_opens_; }

 private:
  enum class Target : uint8_t { kFile, kDevice, kStandardOutput, kPrinter, kSerial };
  struct OpenHandle {
    Target target = Target::kFile;
    std::string key;
    Access access = Access::kRead;
    size_t position = 0;
  };

  static std::string KeyOf(const std::string& full_name);
  static std::string ParentOf(const std::string& key);
  std::optional<Status> TakeFault(FakeCall call, const std::string& name, int* take_bytes);
  Status Fail(const Status& status, uint16_t extended);
  Status InvalidHandle();
  Handle NewHandle(const OpenHandle& open);
  std::string NameOf(Handle handle) const;
  Status OpenUnlogged(const std::string& key, Access access, Handle& handle);
  Status CreateUnlogged(const std::string& key, Handle& handle);
  Status ReadUnlogged(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got);
  Status WriteUnlogged(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t& written);
  void Log(FakeEvent event, size_t output_before);
  // A read or a write, with its count and the bytes it moved.
  void LogTransfer(FakeCall call, const std::string& name, uint16_t count, std::string bytes,
                   Status status, size_t output_before);
  bool DirectoryExists(const std::string& key) const;

  std::map<std::string, std::string> files_;
  std::map<std::string, FakeDevice> devices_;
  std::map<std::string, std::string> device_output_;
  std::vector<std::string> directories_;
  std::map<Handle, OpenHandle> handles_;
  std::vector<FakeEvent> calls_;
  bool logging_ = true;
  std::function<void(const FakeEvent&)> observer_;
  std::vector<FakeFault> faults_;
  std::map<char, std::string> other_drives_;
  std::vector<SerialOpen> serial_opens_;
  std::string current_directory_;
  std::string standard_output_;
  std::string screen_;
  std::string printer_output_;
  std::string serial_output_;
  std::string serial_input_;
  Handle next_handle_;
  uint8_t version_ = 5;
  uint16_t extended_error_ = 0;
  uint16_t read_chunk_ = 0;
  std::vector<uint16_t> read_pattern_;
  size_t read_pattern_next_ = 0;
  size_t size_limit_ = 0;
  long break_at_check_ = 0;
  long ending_at_check_ = 0;
  int ending_signal_sent_ = 0;
  int ending_signal_ = 0;
  long break_checks_ = 0;
  volatile std::sig_atomic_t break_flag_ = 0;
  bool counting_ = false;
  bool break_pressed_ = false;
  int keys_waited_ = 0;
  int disk_resets_ = 0;
  bool stdin_is_console_ = false;
  bool stdout_is_console_ = false;
  bool screen_available_ = false;
  int screen_columns_ = 80;
  int cursor_column_ = 0;
  bool break_checking_ = true;
  bool keyboard_handler_ = false;
  bool restored_ = false;
};

}  // namespace dos
