// Why the bus failed, as the library's debug log names it. The library gives
// every failed transfer the one code -1 and names the cause only in its
// WIRELINK_DEBUG log, so horalux learns it by asking once more with that log
// captured: a one-byte read of register 0, made with WIRELINK_DEBUG=1 while
// stderr goes to a temporary file, whose failed-call line names the cause
// (wirelink_results.h). A program of one thread, as horalux is, may swap its
// stderr and environment for one call; a user who set WIRELINK_DEBUG=1 still
// sees the lines.
#pragma once

#include "Bus.h"
#include "wirelink_results.h"

namespace horalux {

// The cause of a failing one-byte read at sub-address sub, or
// WIRELINK_CAUSE_NONE when the read went through this time (or the log could
// not be captured).
WirelinkCause FailureCause(Bus& bus, int sub);

// The warning of a bus held low, when cause is that; nothing otherwise.
void WarnIfHeldLow(WirelinkCause cause);

}  // namespace horalux
