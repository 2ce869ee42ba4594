#include "FailureCause.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "HoraluxHardware.h"

namespace horalux {
namespace {

// WIRELINK_DEBUG set to 1 for the life of the object, then as it was.
class DebugLogOn {
 public:
  DebugLogOn() {
    if (const char* value = getenv("WIRELINK_DEBUG")) before_ = value;
    setenv("WIRELINK_DEBUG", "1", 1);
  }
  ~DebugLogOn() {
    if (before_) {
      setenv("WIRELINK_DEBUG", before_->c_str(), 1);
    } else {
      unsetenv("WIRELINK_DEBUG");
    }
  }
  DebugLogOn(const DebugLogOn&) = delete;
  DebugLogOn& operator=(const DebugLogOn&) = delete;
  bool WasOn() const { return before_ && *before_ == "1"; }

 private:
  std::optional<std::string> before_;
};

// What a call writes on stderr, caught in a temporary file (not a pipe, which
// a long log could fill while nobody reads it).
template <typename Call>
bool Captured(Call call, std::string& text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return false;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    std::fclose(file);
    return false;
  }
  call();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(file);
  char chunk[512];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return true;
}

}  // namespace

WirelinkCause FailureCause(Bus& bus, int sub) {
  std::string log;
  bool userAsked = false;
  {
    DebugLogOn debug;
    userAsked = debug.WasOn();
    uint8_t value = 0;
    if (!Captured([&] { bus.ReadOnce(sub, HORALUX_REG_SECONDS, &value, 1); }, log)) return WIRELINK_CAUSE_NONE;
  }
  if (userAsked) std::fputs(log.c_str(), stderr);
  return WirelinkCauseInLog(log.c_str());
}

void WarnIfHeldLow(WirelinkCause cause) {
  if (cause != WIRELINK_CAUSE_BUS_HELD_LOW) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: the bus is held low: %s (see horalux selftest)\n", WirelinkCauseText(cause));
}

}  // namespace horalux
