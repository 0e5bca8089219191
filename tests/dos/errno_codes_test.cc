// Which DOS report each Linux errno value becomes, by the call that failed
// and whether the handle was a character device.
#include "dos/errno_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using dos::FailedCall;
using Kind = dos::Status::Kind;

// A table of expected translations drives one test: a row holds the three inputs of ReportForErrno
// and the three values its report must carry. Where the answer depends on more than the errno, the
// same errno stands in several rows with another call or device flag, as EIO and EPIPE do. The
// rows are samples, not the full product of inputs, and do not depend on their order. A new
// mapping needs only a new row.
struct ErrnoCase {
  int error;
  FailedCall call;
  bool character_device;
  Kind kind;
  // Read together with kind: the rows take it from syserr when the call is refused and from crit
  // when the error is critical, so the number alone does not tell which list it belongs to.
  uint16_t code;
  // Taken from exterr whatever the kind is. It can be finer than code: EACCES and EEXIST both give
  // kAccessDenied as code, but EEXIST has kFileExists here.
  uint16_t extended_error;
};

TEST(ReportForErrno, GivesTheDosReportForEachErrno) {
  namespace syserr = dos::syserr;
  namespace exterr = dos::exterr;
  namespace crit = dos::crit;
  // EIO shows why the call is an input: a failed read is refused with kReadFault, a failed close
  // is critical with kWriteFault, and a failed open is critical with kGeneralFailure.
  const std::vector<ErrnoCase> cases = {
      {ENOENT, FailedCall::kOpen, false, Kind::kRefused, syserr::kFileNotFound, exterr::kFileNotFound},
      {ENOTDIR, FailedCall::kOpen, false, Kind::kRefused, syserr::kPathNotFound, exterr::kPathNotFound},
      {ENAMETOOLONG, FailedCall::kCreate, false, Kind::kRefused, syserr::kPathNotFound,
       exterr::kPathNotFound},
      {ELOOP, FailedCall::kOpen, false, Kind::kRefused, syserr::kPathNotFound, exterr::kPathNotFound},
      {EACCES, FailedCall::kOpen, false, Kind::kRefused, syserr::kAccessDenied, exterr::kAccessDenied},
      {EPERM, FailedCall::kCreate, false, Kind::kRefused, syserr::kAccessDenied, exterr::kAccessDenied},
      {EISDIR, FailedCall::kOpen, false, Kind::kRefused, syserr::kAccessDenied, exterr::kAccessDenied},
      {EMFILE, FailedCall::kOpen, false, Kind::kRefused, syserr::kNoHandleLeft, exterr::kNoHandleLeft},
      {ENFILE, FailedCall::kCreate, false, Kind::kRefused, syserr::kNoHandleLeft, exterr::kNoHandleLeft},
      {EEXIST, FailedCall::kCreate, false, Kind::kRefused, syserr::kAccessDenied, exterr::kFileExists},
      {ETXTBSY, FailedCall::kOpen, false, Kind::kRefused, syserr::kAccessDenied,
       exterr::kSharingViolation},
      {EBUSY, FailedCall::kOpen, true, Kind::kRefused, syserr::kAccessDenied, exterr::kSharingViolation},
      {EBADF, FailedCall::kClose, false, Kind::kRefused, syserr::kInvalidHandle, exterr::kInvalidHandle},
      {EROFS, FailedCall::kCreate, false, Kind::kCritical, crit::kWriteProtected, exterr::kWriteProtected},
      {ENXIO, FailedCall::kWrite, true, Kind::kCritical, crit::kUnknownUnit, exterr::kUnknownUnit},
      {ENODEV, FailedCall::kOpen, false, Kind::kCritical, crit::kUnknownUnit, exterr::kUnknownUnit},
      {ENOMEDIUM, FailedCall::kRead, false, Kind::kCritical, crit::kNotReady, exterr::kNotReady},
      {EMEDIUMTYPE, FailedCall::kRead, false, Kind::kCritical, crit::kUnknownMedia, exterr::kUnknownMedia},
      // A device that does not answer is not ready; a file is locked.
      {EAGAIN, FailedCall::kWrite, true, Kind::kCritical, crit::kNotReady, exterr::kNotReady},
      {ETIMEDOUT, FailedCall::kRead, false, Kind::kRefused, syserr::kAccessDenied, exterr::kLockViolation},
      {ESPIPE, FailedCall::kOther, false, Kind::kRefused, syserr::kInvalidFunction,
       exterr::kInvalidFunction},
      {EINVAL, FailedCall::kOther, false, Kind::kRefused, syserr::kInvalidFunction,
       exterr::kInvalidFunction},
      // A full disk only means a full directory to a creation.
      {ENOSPC, FailedCall::kCreate, false, Kind::kRefused, syserr::kAccessDenied, exterr::kCannotMake},
      {EDQUOT, FailedCall::kWrite, false, Kind::kRefused, syserr::kGeneralFailure, exterr::kGeneralFailure},
      // An I/O error by the call it failed.
      {EIO, FailedCall::kRead, false, Kind::kRefused, syserr::kReadFault, exterr::kReadFault},
      {EIO, FailedCall::kWrite, true, Kind::kCritical, crit::kWriteFault, exterr::kWriteFault},
      {EIO, FailedCall::kClose, false, Kind::kCritical, crit::kWriteFault, exterr::kWriteFault},
      {EIO, FailedCall::kOpen, false, Kind::kCritical, crit::kGeneralFailure, exterr::kGeneralFailure},
      {EPIPE, FailedCall::kWrite, true, Kind::kRefused, syserr::kWriteFault, exterr::kWriteFault},
      {EPIPE, FailedCall::kClose, false, Kind::kRefused, syserr::kGeneralFailure, exterr::kGeneralFailure},
      // Anything else.
      {EOVERFLOW, FailedCall::kRead, false, Kind::kRefused, syserr::kGeneralFailure,
       exterr::kGeneralFailure},
  };
  for (const ErrnoCase& c : cases) {
    // The trace lasts for one pass of the loop and names the row in a failure message, since all
    // rows share the same expectations below. The call appears as its enumerator's number, and the
    // device flag only when set: EIO, which is 5 on Linux, on a device write reads "errno 5 on
    // call", that number, then ", device".
    SCOPED_TRACE("errno " + std::to_string(c.error) + " on call " +
                 std::to_string(static_cast<int>(c.call)) + (c.character_device ? ", device" : ""));
    const dos::DosReport report = dos::ReportForErrno(c.error, c.call, c.character_device);
    // These are EXPECT checks, so a wrong kind still lets the two codes be compared and the
    // remaining rows run, and one run lists all the mismatches.
    EXPECT_EQ(report.status.kind, c.kind);
    EXPECT_EQ(report.status.code, c.code);
    EXPECT_EQ(report.extended_error, c.extended_error);
  }
}

}  // namespace
