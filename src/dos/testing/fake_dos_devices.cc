// The fake's devices: the console and the screen, device information, the
// serial ports, the printers, and the break key.
#include "dos/testing/fake_dos.h"

namespace dos {
namespace {

// Answers device questions from a few settable flags and the table of open handles. The opening
// calls consult the injected faults first and only then register a handle tagged with its target;
// the device-information calls later find that entry again and answer by its target. Break checks
// run on a counter of their own, against which scheduled breaks and ending signals are compared.
constexpr uint16_t kConsoleDeviceInfo =
    devinfo::kCharacterDevice | devinfo::kConsoleInput | devinfo::kConsoleOutput;

}  // namespace

void FakeDos::SetConsole(bool stdin_is_console, bool stdout_is_console) {
  stdin_is_console_ = stdin_is_console;
  stdout_is_console_ = stdout_is_console;
  // Only ever switches the screen on: to test a console without a screen, call SetScreen after
  // this, not before.
  if (stdout_is_console) screen_available_ = true;
}

void FakeDos::SetScreen(bool available, int columns, int cursor_column) {
  screen_available_ = available;
  screen_columns_ = columns;
  cursor_column_ = cursor_column;
}

Status FakeDos::GetDeviceInfo(Handle handle, uint16_t& info) {
  // The two standard handles are answered before the handle table and the faults are consulted, so
  // no fault can make this call fail for them.
  if (handle == kStdInput || handle == kStdOutput) {
    const bool console = handle == kStdInput ? stdin_is_console_ : stdout_is_console_;
    info = console ? kConsoleDeviceInfo : devinfo::kDiskFileOnDriveC;
    return Status::Ok();
  }
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return InvalidHandle();
  if (auto fault = TakeFault(FakeCall::kGetDeviceInfo, found->second.key, nullptr)) return *fault;
  switch (found->second.target) {
    case Target::kFile:
      info = devinfo::kDiskFileOnDriveC;
      break;
    case Target::kDevice:
      info = devices_[found->second.key].info;
      break;
    case Target::kStandardOutput:
      info = stdout_is_console_ ? kConsoleDeviceInfo : devinfo::kDiskFileOnDriveC;
      break;
    default:
      info = devinfo::kCharacterDevice;
      break;
  }
  return Status::Ok();
}

// The requested bits are ignored, so GetDeviceInfo goes on reporting the device's configured info
// even after a successful call.
Status FakeDos::SetDeviceInfo(Handle handle, uint16_t) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return InvalidHandle();
  if (auto fault = TakeFault(FakeCall::kSetDeviceInfo, found->second.key, nullptr)) return *fault;
  if (found->second.target == Target::kDevice && devices_[found->second.key].refuse_raw) {
    return Fail(Status::Refused(syserr::kInvalidFunction), exterr::kInvalidFunction);
  }
  return Status::Ok();
}

Status FakeDos::OpenSerialPort(int port, const SerialSettings& settings, Handle& handle) {
  const std::string key = "COM" + std::to_string(port);
  if (auto fault = TakeFault(FakeCall::kOpenSerialPort, key, nullptr)) return *fault;
  // Comes after the fault check, so a refused open leaves no entry in serial_opens().
  serial_opens_.push_back({port, settings});
  handle = NewHandle({Target::kSerial, key, Access::kRead, 0});
  return Status::Ok();
}

Status FakeDos::OpenPrinter(int printer, Handle& handle) {
  const std::string key = "LPT" + std::to_string(printer);
  if (auto fault = TakeFault(FakeCall::kOpenPrinter, key, nullptr)) return *fault;
  handle = NewHandle({Target::kPrinter, key, Access::kWrite, 0});
  return Status::Ok();
}

Status FakeDos::OpenConsoleOutput(Handle& handle) {
  if (auto fault = TakeFault(FakeCall::kOpenConsoleOutput, "CONS", nullptr)) return *fault;
  handle = NewHandle({Target::kStandardOutput, "CONS", Access::kWrite, 0});
  return Status::Ok();
}

bool FakeDos::TakeBreakRequest() {
  ++break_checks_;
  if (ending_at_check_ != 0 && break_checks_ == ending_at_check_) ending_signal_ = ending_signal_sent_;
  // Once set, the signal is not cleared here, and it wins over a pressed break key, which stays
  // pending.
  if (ending_signal_ != 0) return true;
  if (break_pressed_) {
    break_pressed_ = false;
    // While checks are counted the flag must stay up, or later checks would no longer ask.
    if (!counting_) break_flag_ = 0;
    return true;
  }
  // With a break requested at check 3, checks 1 and 2 give false, 3 gives true and 4 false again.
  return break_at_check_ != 0 && break_checks_ == break_at_check_;
}

}  // namespace dos
