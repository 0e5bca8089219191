// errno values as DOS reports.
#include "dos/errno_codes.h"

#include <cerrno>

namespace dos {
namespace {

// The two codes may differ: EEXIST below gives system error 5 but extended error 50h, so function
// 59h tells more than AX does.
DosReport Refused(uint16_t code, uint16_t extended) { return {Status::Refused(code), extended}; }

DosReport Critical(uint16_t code, uint16_t extended, bool character_device) {
  return {Status::Critical(code, character_device), extended};
}

}  // namespace

// Values not listed, and cases left by break, end in the general failure at the bottom.
DosReport ReportForErrno(int error, FailedCall call, bool character_device) {
  switch (error) {
    case ENOENT:
      return Refused(syserr::kFileNotFound, exterr::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Refused(syserr::kPathNotFound, exterr::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
      return Refused(syserr::kAccessDenied, exterr::kAccessDenied);
    case EMFILE:
    case ENFILE:
      return Refused(syserr::kNoHandleLeft, exterr::kNoHandleLeft);
    case EEXIST:
      return Refused(syserr::kAccessDenied, exterr::kFileExists);
    // A file another process is running, or a device in use: as near to a
    // sharing violation as Linux comes.
    case ETXTBSY:
    case EBUSY:
      return Refused(syserr::kAccessDenied, exterr::kSharingViolation);
    case EBADF:
      return Refused(syserr::kInvalidHandle, exterr::kInvalidHandle);
    case EROFS:
      return Critical(crit::kWriteProtected, exterr::kWriteProtected, false);
    case ENXIO:
    case ENODEV:
      return Critical(crit::kUnknownUnit, exterr::kUnknownUnit, character_device);
    case ENOMEDIUM:
      return Critical(crit::kNotReady, exterr::kNotReady, false);
    case EMEDIUMTYPE:
      return Critical(crit::kUnknownMedia, exterr::kUnknownMedia, false);
    case EAGAIN:
    case ETIMEDOUT:
      // A device that does not answer in time is a critical error; for a file the same errno is a
      // plain refusal.
      if (character_device) return Critical(crit::kNotReady, exterr::kNotReady, true);
      return Refused(syserr::kAccessDenied, exterr::kLockViolation);
    case ESPIPE:
    case EINVAL:
      return Refused(syserr::kInvalidFunction, exterr::kInvalidFunction);
    case ENOSPC:
    case EDQUOT:
      // No room for another directory entry.
      if (call == FailedCall::kCreate) return Refused(syserr::kAccessDenied, exterr::kCannotMake);
      // A full disk during a write call does not get here, since LinuxDos takes it as a short
      // write. Blocks still unwritten at a close do, and become a general failure.
      break;
    case EIO:
      // A failed read is refused, while a failed write below is critical: its critical code 0Ah
      // plus 13h is the extended code 1Dh.
      if (call == FailedCall::kRead) return Refused(syserr::kReadFault, exterr::kReadFault);
      if (call == FailedCall::kWrite) {
        return Critical(crit::kWriteFault, exterr::kWriteFault, character_device);
      }
      if (call == FailedCall::kClose) return Critical(crit::kWriteFault, exterr::kWriteFault, false);
      return Critical(crit::kGeneralFailure, exterr::kGeneralFailure, character_device);
    case EPIPE:
      // A reader that went away is a refused write, not a critical error; EPIPE from another call
      // becomes a general failure.
      if (call == FailedCall::kWrite) return Refused(syserr::kWriteFault, exterr::kWriteFault);
      break;
    default:
      break;
  }
  return Refused(syserr::kGeneralFailure, exterr::kGeneralFailure);
}

}  // namespace dos
