// The numbers DOS reports: system error codes, extended error codes,
// critical-error codes and the bits of the device information word.
#pragma once

#include <cstdint>

namespace dos {

// System error codes (AX after a failed call).
namespace syserr {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kNoHandleLeft = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kGeneralFailure = 31;
}  // namespace syserr

// Extended error codes (function 59h). The first ones repeat the system
// error codes; from 13h on they are the critical errors plus 13h.
namespace exterr {
inline constexpr uint16_t kNone = 0x00;
inline constexpr uint16_t kInvalidFunction = 0x01;
inline constexpr uint16_t kFileNotFound = 0x02;
inline constexpr uint16_t kPathNotFound = 0x03;
inline constexpr uint16_t kNoHandleLeft = 0x04;
inline constexpr uint16_t kAccessDenied = 0x05;
inline constexpr uint16_t kInvalidHandle = 0x06;
inline constexpr uint16_t kInvalidDrive = 0x0F;
inline constexpr uint16_t kWriteProtected = 0x13;
inline constexpr uint16_t kUnknownUnit = 0x14;
inline constexpr uint16_t kNotReady = 0x15;
inline constexpr uint16_t kUnknownMedia = 0x1A;
inline constexpr uint16_t kWriteFault = 0x1D;
inline constexpr uint16_t kReadFault = 0x1E;
inline constexpr uint16_t kGeneralFailure = 0x1F;
inline constexpr uint16_t kSharingViolation = 0x20;
inline constexpr uint16_t kLockViolation = 0x21;
inline constexpr uint16_t kFileExists = 0x50;
inline constexpr uint16_t kCannotMake = 0x52;
}  // namespace exterr

// Critical-error codes (the low byte of DI in the callback).
namespace crit {
inline constexpr uint16_t kWriteProtected = 0x00;
inline constexpr uint16_t kUnknownUnit = 0x01;
inline constexpr uint16_t kNotReady = 0x02;
inline constexpr uint16_t kUnknownMedia = 0x07;
inline constexpr uint16_t kOutOfPaper = 0x09;
inline constexpr uint16_t kWriteFault = 0x0A;
inline constexpr uint16_t kReadFault = 0x0B;
inline constexpr uint16_t kGeneralFailure = 0x0C;
}  // namespace crit

// Device information word (function 44h, subfunction 00h).
namespace devinfo {
inline constexpr uint16_t kConsoleInput = 0x01;
inline constexpr uint16_t kConsoleOutput = 0x02;
inline constexpr uint16_t kNulDevice = 0x04;
inline constexpr uint16_t kRaw = 0x20;
inline constexpr uint16_t kCharacterDevice = 0x80;
// A disk file has no device bits; its low bits hold the drive, 2 for C:.
inline constexpr uint16_t kDiskFileOnDriveC = 0x0002;
// What subfunction 01h accepts: the high byte must be clear.
inline constexpr uint16_t kSettableBits = 0x00FF;
}  // namespace devinfo

// Drives as function 19h numbers them.
inline constexpr uint8_t kDriveC = 2;  // 0 = A

}  // namespace dos
