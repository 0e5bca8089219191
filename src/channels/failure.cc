// The error state and the delivery of failures.
#include "channels/failure.h"

namespace hexscrib {
namespace {

// A channel that the end routine was closing when the failure came is closed
// and dropped first, so that closing goes on with the others.
void DropChannelBeingClosed(Runtime& runtime) {
  const int number = runtime.end.channel_being_closed;
  if (number == 0) return;
  runtime.end.channel_being_closed = 0;
  ChannelRecord* record = runtime.channels.Find(number);
  if (record == nullptr) return;
  if (record->has_handle) runtime.dos.Close(record->handle);
  runtime.channels.Drop(number);
}

}  // namespace

void SetErrorDestination(Runtime& runtime, ErrorDestination destination) {
  runtime.errors.destination = destination;
}

void RaiseFailure(Runtime& runtime, ErrorCode code, std::source_location where) {
  runtime.selected_channel = kConsoleSelected;
  DropChannelBeingClosed(runtime);
  ErrorState& errors = runtime.errors;
  // Codes from 256 up never reach a destination: they stand for failures the
  // run cannot go on from.
  if (code < 256 && errors.destination != ErrorDestination::kNone && !errors.inside_handler) {
    errors.pending = code;
    errors.inside_handler = true;
    throw DeliveredFailure{errors.destination};
  }
  // The code stays pending through the end routine, which then shows the
  // closing prompt.
  errors.pending = code;
  throw UndeliverableFailure{code, where};
}

void ResumeAt(Runtime& runtime) {
  runtime.errors.pending = err::kNone;
  runtime.errors.inside_handler = false;
}

ErrorCode PendingErrorCode(const Runtime& runtime) { return runtime.errors.pending; }

}  // namespace hexscrib
