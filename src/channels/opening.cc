// Opening a channel on a disk name or a named device.
#include "channels/opening.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "channels/failure.h"
#include "channels/failure_codes.h"
#include "channels/file_names.h"
#include "channels/named_devices.h"

namespace hexscrib {
namespace {

// Checks a name and a channel number, opens what the name stands for, and either leaves a
// ChannelRecord in runtime.channels or raises an ErrorCode. Named devices go through
// OpenNamedDevice to AddDeviceChannel, disk names through OpenDiskForReading or OpenDiskForWriting
// to SetChannelUp. The record joins the list as the last step, so a failed open leaves no channel
// behind. Once the system has given out a handle, a later failure has to close it before raising,
// which is what CloseAndRaise is for.
constexpr uint8_t kNormalAttributes = 0x00;
constexpr uint16_t kDeviceBufferSize = 1;  // a device takes every byte at once

// ---- the system's codes for a failed open ----

ErrorCode AccessDeniedCode(Runtime& runtime) {
  // The single system code for denied access splits in two here: a sharing or lock violation
  // becomes kPermissionDenied, any other denial kPathFileAccessError.
  return IsSharingOrLockViolation(runtime) ? err::kPermissionDenied : err::kPathFileAccessError;
}

ErrorCode ReadOpenCode(Runtime& runtime, uint16_t system_code) {
  if (system_code == dos::syserr::kPathNotFound) return err::kPathNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode(runtime);
  return err::kFileNotFound;
}

// File-not-found has no case because OpenDiskForWriting answers that refusal by creating the file.
ErrorCode WriteOpenCode(Runtime& runtime, uint16_t system_code) {
  if (system_code == dos::syserr::kPathNotFound) return err::kPathNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode(runtime);
  return err::kTooManyFiles;
}

// Used after Create has succeeded on the same name. Unlike in WriteOpenCode, a missing file has
// its own code here and a missing path falls to kTooManyFiles.
ErrorCode WriteReopenCode(Runtime& runtime, uint16_t system_code) {
  if (system_code == dos::syserr::kFileNotFound) return err::kFileNotFound;
  if (system_code == dos::syserr::kAccessDenied) return AccessDeniedCode(runtime);
  return err::kTooManyFiles;
}

ErrorCode CreateCode(Runtime& runtime, uint16_t system_code) {
  if (system_code == dos::syserr::kAccessDenied) {
    // Without the extended error, a refused create is taken as a full directory.
    if (runtime.dos.MajorVersion() < 3) return err::kTooManyFiles;
    // From major version 3 on, the extended error separates a directory entry that cannot be made
    // from other denials, which become kPathFileAccessError.
    return runtime.dos.ExtendedError() == dos::exterr::kCannotMake ? err::kTooManyFiles
                                                                   : err::kPathFileAccessError;
  }
  if (system_code == dos::syserr::kFileNotFound) return err::kFileNotFound;
  return err::kTooManyFiles;
}

// A critical error takes precedence: other_code is raised only when RaiseIfCritical returns.
// Callers work out other_code in the argument list, so any question to the system about the
// failure is asked before this function runs.
[[noreturn]] void RaiseOpenFailure(Runtime& runtime, const dos::Status& status,
                                   ErrorCode other_code) {
  RaiseIfCritical(runtime, status);
  RaiseFailure(runtime, other_code);
}

// Closes a handle the system gave out before an open fails after all.
[[noreturn]] void CloseAndRaise(Runtime& runtime, dos::Handle handle, ErrorCode code) {
  runtime.dos.Close(handle);
  RaiseFailure(runtime, code);
}

// ---- channel records ----

std::unique_ptr<ChannelRecord> MakeRecord(int number, Direction direction, uint16_t buffer_size) {
  // Running out of memory comes back as null instead of an exception, because the caller may hold
  // an open handle that it must close before raising kOutOfMemory.
  try {
    auto record = std::make_unique<ChannelRecord>();
    record->number = number;
    record->direction = direction;
    record->buffer_size = buffer_size;
    record->buffer.resize(buffer_size);
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Copies the two console bits of a character device's information.
void TakeConsoleBits(ChannelRecord& record, uint16_t info) {
  record.console_input = (info & dos::devinfo::kConsoleInput) != 0;
  record.console_output = (info & dos::devinfo::kConsoleOutput) != 0;
}

// Takes over a handle that is already open: it ends up in the channel list or is closed on the way
// to a failure. The name may still turn out to be a character device that ParseDeviceName does not
// know, so the record starts with disk settings and is changed once the device information is in.
void SetChannelUp(Runtime& runtime, dos::Handle handle, const std::string& full_name, int number,
                  Direction direction) {
  std::unique_ptr<ChannelRecord> record = MakeRecord(number, direction, kDiskBufferSize);
  if (record == nullptr) CloseAndRaise(runtime, handle, err::kOutOfMemory);
  record->handle = handle;
  record->has_handle = true;
  record->name = full_name;
  uint16_t info = 0;
  if (!runtime.dos.GetDeviceInfo(handle, info).ok()) {
    CloseAndRaise(runtime, handle, err::kDeviceIoError);
  }
  if ((info & dos::devinfo::kCharacterDevice) != 0) {
    record->character_device = true;
    TakeConsoleBits(*record, info);
    // Adds the raw bit to the device's present settings, so the other settable bits keep their
    // values; bits outside kSettableBits are masked off before the word is handed back.
    const auto raw_info =
        static_cast<uint16_t>((info | dos::devinfo::kRaw) & dos::devinfo::kSettableBits);
    if (!runtime.dos.SetDeviceInfo(handle, raw_info).ok()) {
      CloseAndRaise(runtime, handle, err::kDeviceIoError);
    }
    record->raw = true;
    // The size and the buffer must change together, since PutChannelByte tests position against
    // buffer_size and then stores into buffer. With one byte of room, each further byte first
    // flushes the one before it.
    record->buffer_size = kDeviceBufferSize;
    record->buffer.resize(kDeviceBufferSize);
  } else if (direction == Direction::kWriting) {
    // Nothing is cut yet: the first FlushChannel sees the flag and does a write of zero bytes,
    // which ends the file at the current position, before it writes any data.
    record->truncate_pending = true;
  }
  runtime.channels.Add(std::move(record));
}

// ---- disk names ----

void OpenDiskForReading(Runtime& runtime, const std::string& full_name, int number) {
  dos::Handle handle = 0;
  const dos::Status opened = runtime.dos.Open(full_name, dos::Access::kRead, handle);
  if (!opened.ok()) RaiseOpenFailure(runtime, opened, ReadOpenCode(runtime, opened.code));
  SetChannelUp(runtime, handle, full_name, number, Direction::kReading);
}

bool IsDiskFile(Runtime& runtime, dos::Handle handle) {
  uint16_t info = 0;
  // When the system cannot tell, the handle counts as a disk file, so OpenDiskForWriting refuses
  // it and an existing file stays untouched.
  if (!runtime.dos.GetDeviceInfo(handle, info).ok()) return true;
  return (info & dos::devinfo::kCharacterDevice) == 0;
}

// The handle from Create is closed and the name opened again for writing, so the channel holds a
// handle with the same access as one from OpenDiskForWriting. The variable is reused, so Close has
// to come before the second Open overwrites it.
void CreateAndReopen(Runtime& runtime, const std::string& full_name, int number) {
  dos::Handle handle = 0;
  const dos::Status created = runtime.dos.Create(full_name, kNormalAttributes, handle);
  if (!created.ok()) RaiseOpenFailure(runtime, created, CreateCode(runtime, created.code));
  const dos::Status closed = runtime.dos.Close(handle);
  if (!closed.ok()) RaiseOpenFailure(runtime, closed, err::kTooManyFiles);
  const dos::Status reopened = runtime.dos.Open(full_name, dos::Access::kWrite, handle);
  if (!reopened.ok()) {
    RaiseOpenFailure(runtime, reopened, WriteReopenCode(runtime, reopened.code));
  }
  SetChannelUp(runtime, handle, full_name, number, Direction::kWriting);
}

void OpenDiskForWriting(Runtime& runtime, const std::string& full_name, int number) {
  // Asked before the system is, so a file that a channel already holds gives kFileAlreadyOpen and
  // not the kPermissionDenied of an existing file.
  if (runtime.channels.HoldsFileNamed(full_name)) RaiseFailure(runtime, err::kFileAlreadyOpen);
  dos::Handle handle = 0;
  const dos::Status opened = runtime.dos.Open(full_name, dos::Access::kWrite, handle);
  if (opened.ok()) {
    // A file that was there before this run is never emptied or changed,
    // even one that could not be read and so passed the probe.
    if (IsDiskFile(runtime, handle)) CloseAndRaise(runtime, handle, err::kPermissionDenied);
    // Only a character device gets this far, since an existing disk file was refused above.
    SetChannelUp(runtime, handle, full_name, number, Direction::kWriting);
    return;
  }
  // The kind is tested along with the code, so a critical error is not mistaken for a missing file
  // and does not lead to a create.
  if (opened.kind == dos::Status::Kind::kRefused && opened.code == dos::syserr::kFileNotFound) {
    CreateAndReopen(runtime, full_name, number);
    return;
  }
  RaiseOpenFailure(runtime, opened, WriteOpenCode(runtime, opened.code));
}

// ---- the named devices ----

void AddDeviceChannel(Runtime& runtime, int number, Direction direction, NamedDevice device,
                      std::optional<dos::Handle> handle, bool raw) {
  // Devices without a system handle pass nullopt, and then there is nothing to close on failure
  // and has_handle is not set.
  std::unique_ptr<ChannelRecord> record = MakeRecord(number, direction, kDeviceBufferSize);
  if (record == nullptr) {
    if (handle) CloseAndRaise(runtime, *handle, err::kOutOfMemory);
    RaiseFailure(runtime, err::kOutOfMemory);
  }
  record->device = device;
  record->character_device = true;
  record->raw = raw;
  if (handle) {
    record->handle = *handle;
    record->has_handle = true;
    uint16_t info = 0;
    // Unlike in SetChannelUp, a failed query is no error here: the record just keeps its initial
    // console bits.
    if (runtime.dos.GetDeviceInfo(*handle, info).ok() &&
        (info & dos::devinfo::kCharacterDevice) != 0) {
      TakeConsoleBits(*record, info);
    }
  }
  runtime.channels.Add(std::move(record));
}

void OpenSerialDevice(Runtime& runtime, const DeviceName& name, int number, Direction direction) {
  const std::optional<dos::SerialSettings> settings = ParseSerialSettings(name.option_text);
  if (!settings) RaiseFailure(runtime, err::kBadFileName);
  // A serial port can serve one channel at a time, whatever the direction. Malformed settings are
  // reported first, even when the port is in use.
  if (runtime.channels.HoldsDevice(name.device)) RaiseFailure(runtime, err::kFileAlreadyOpen);
  const int port = name.device == NamedDevice::kCom1 ? 1 : 2;
  dos::Handle handle = 0;
  if (!runtime.dos.OpenSerialPort(port, *settings, handle).ok()) {
    RaiseFailure(runtime, err::kDeviceUnavailable);
  }
  AddDeviceChannel(runtime, number, direction, name.device, handle, true);
}

void OpenPrinterDevice(Runtime& runtime, const DeviceName& name, int number, Direction direction) {
  const std::optional<bool> raw = ParsePrinterRaw(name.option_text);
  if (!raw) RaiseFailure(runtime, err::kBadFileName);
  // Counts from kLpt1, so LPT1 gives 1 and LPT3 gives 3; this needs the three enumerators to stay
  // consecutive and in order.
  const int printer = static_cast<int>(name.device) - static_cast<int>(NamedDevice::kLpt1) + 1;
  dos::Handle handle = 0;
  if (!runtime.dos.OpenPrinter(printer, handle).ok()) RaiseFailure(runtime, err::kDeviceUnavailable);
  AddDeviceChannel(runtime, number, direction, name.device, handle, *raw);
}

void OpenNamedDevice(Runtime& runtime, const DeviceName& name, int number, Direction direction) {
  const NamedDevice device = name.device;
  // Comes before the direction test, so PIPE gives kDeviceUnavailable for reading and writing
  // alike.
  if (device == NamedDevice::kPipe) RaiseFailure(runtime, err::kDeviceUnavailable);
  const bool allowed =
      direction == Direction::kReading ? AllowsReading(device) : AllowsWriting(device);
  if (!allowed) RaiseFailure(runtime, err::kBadFileMode);
  dos::Handle handle = 0;
  switch (device) {
    // The keyboard and the screen are opened without a handle; WriteChannelLine, for one,
    // recognises the screen by its device value and never flushes its record.
    case NamedDevice::kKybd:
      AddDeviceChannel(runtime, number, direction, device, std::nullopt, true);
      return;
    case NamedDevice::kScrn:
      if (!runtime.dos.ScreenAvailable()) RaiseFailure(runtime, err::kDeviceUnavailable);
      AddDeviceChannel(runtime, number, direction, device, std::nullopt, true);
      return;
    case NamedDevice::kCons:
      if (!runtime.dos.OpenConsoleOutput(handle).ok()) {
        RaiseFailure(runtime, err::kDeviceUnavailable);
      }
      AddDeviceChannel(runtime, number, direction, device, handle, false);
      return;
    case NamedDevice::kCom1:
    case NamedDevice::kCom2:
      OpenSerialDevice(runtime, name, number, direction);
      return;
    default:
      // The printers are what remains once PIPE is refused above. A new device needs its own case,
      // or it would be opened as a printer with a wrong number.
      OpenPrinterDevice(runtime, name, number, direction);
      return;
  }
}

}  // namespace

void OpenChannel(Runtime& runtime, std::string_view name, int number, Direction direction) {
  if (name.empty()) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  // Device names are tried first and skip NormaliseFileName, so the text after their colon reaches
  // the option parsers as given.
  const std::optional<DeviceName> device = ParseDeviceName(name);
  NormalisedName normalised;
  if (!device) {
    normalised = NormaliseFileName(runtime, name);
    if (normalised.wildcard_in_last_part) RaiseFailure(runtime, err::kBadFileName);
  }
  // The number is checked after the name, so a wildcard name with number 0 gives kBadFileName, not
  // kBadFileNameOrNumber. Both number checks come before any open, so no handle is at stake.
  if (number <= 0 || number > 255) RaiseFailure(runtime, err::kBadFileNameOrNumber);
  if (runtime.channels.Find(number) != nullptr) RaiseFailure(runtime, err::kFileAlreadyOpen);
  if (device) {
    OpenNamedDevice(runtime, *device, number, direction);
  } else if (direction == Direction::kReading) {
    OpenDiskForReading(runtime, normalised.full_name, number);
  } else {
    OpenDiskForWriting(runtime, normalised.full_name, number);
  }
}

}  // namespace hexscrib
