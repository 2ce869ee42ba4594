/*
 * Writes each message as one prefixed line to stderr, reading WIRELINK_DEBUG afresh every time;
 * any value other than exactly "1" keeps it silent.
 */
#include "DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wirelink {

bool DebugEnabled() {
  const char* value = std::getenv("WIRELINK_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void DebugLog(const char* format, ...) {
  if (!DebugEnabled()) {
    return;
  }
  std::fputs("wirelink: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace wirelink
