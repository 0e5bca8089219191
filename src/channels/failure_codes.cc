// DOS reports turned into ErrorCodes.
#include "channels/failure_codes.h"

#include "channels/break_check.h"
#include "channels/failure.h"

namespace hexscrib {

// Turns the status of a DOS call into an ErrorCode and raises it. Critical errors and refused
// transfers each have their own mapping, and both ask the sharing test, which reads the extended
// error from the DOS layer rather than from the status. The raising functions pick the mapping by
// the kind of status.
bool IsSharingOrLockViolation(Runtime& runtime) {
  if (runtime.dos.MajorVersion() < 3) return false;
  const uint16_t extended = runtime.dos.ExtendedError();
  return extended == dos::exterr::kSharingViolation || extended == dos::exterr::kLockViolation;
}

ErrorCode CriticalErrorCode(Runtime& runtime, const dos::Status& status) {
  // This test goes first so that a sharing or lock violation gives 70 whatever code the status
  // carries.
  if (IsSharingOrLockViolation(runtime)) return err::kPermissionDenied;
  switch (status.code) {
    case dos::crit::kWriteProtected:
      runtime.dos.ResetDisks();
      return err::kPermissionDenied;
    case dos::crit::kUnknownUnit:
      return err::kDeviceUnavailable;
    case dos::crit::kOutOfPaper:
      return err::kOutOfPaper;
    case dos::crit::kWriteFault:
      return err::kDeviceFault;
    default:
      break;
  }
  // The same code means different things by device: kNotReady gives 24 on a character device but
  // 71 on a disk. kUnknownMedia gives 57 on a character device, since only the disk path tests for
  // it.
  if (status.character_device) {
    return status.code == dos::crit::kNotReady ? err::kDeviceTimeout : err::kDeviceIoError;
  }
  if (status.code == dos::crit::kNotReady) return err::kDiskNotReady;
  if (status.code == dos::crit::kUnknownMedia) return err::kDiskMediaError;
  return err::kDeviceIoError;
}

ErrorCode RefusedTransferCode(Runtime& runtime, bool character_device) {
  if (character_device) return err::kDeviceIoError;
  return IsSharingOrLockViolation(runtime) ? err::kPermissionDenied : err::kPathFileAccessError;
}

// Passes the caller's place on, so the fatal report's address names the failing call and not this
// function.
void RaiseTransferFailure(Runtime& runtime, const dos::Status& status, bool character_device,
                          std::source_location where) {
  switch (status.kind) {
    case dos::Status::Kind::kBreak:
      RaiseBreak();
    case dos::Status::Kind::kCritical:
      RaiseFailure(runtime, CriticalErrorCode(runtime, status), where);
    default:
      RaiseFailure(runtime, RefusedTransferCode(runtime, character_device), where);
  }
}

// A refusal or a break also returns here, so a caller that cares about those must test the status
// itself.
void RaiseIfCritical(Runtime& runtime, const dos::Status& status, std::source_location where) {
  if (status.kind == dos::Status::Kind::kCritical) {
    RaiseFailure(runtime, CriticalErrorCode(runtime, status), where);
  }
}

}  // namespace hexscrib
