// Diagnostics for people chasing a problem: printed to stderr only when the
// environment variable WIRELINK_DEBUG is 1. The library prints nothing else.
#pragma once

namespace wirelink {

bool DebugEnabled();
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wirelink
