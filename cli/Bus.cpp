#include "Bus.h"

#include <chrono>
#include <thread>

namespace horalux {
namespace {

const char* DescribeOpenFailure(int32_t code) {
  switch (code) {
    case WIRELINK_NO_ACK:
      return "a port register could not be read";
    case WIRELINK_PORT_UNAVAILABLE:
      return "no port at that address, no access to its device, or a bad WIRELINK_BACKEND or "
             "WIRELINK_SIM_* setting; set WIRELINK_DEBUG=1 for details";
    case WIRELINK_BAD_ARGUMENT:
      return "bad port address";
    default:
      return "unexpected result";
  }
}

}  // namespace

int Bus::Open() {
  const int32_t opened = Initialize(options_.portBase, &handle_);
  if (opened != WIRELINK_SUCCESS) {
    return Fail(kExitPort, "cannot open the bus on %s: %s (code %d)", BusText(options_).c_str(),
                DescribeOpenFailure(opened), static_cast<int>(opened));
  }
  return kExitOk;
}

int32_t Bus::ReadWithRetries(int first, uint8_t* destination, uint32_t count) {
  int32_t result = WIRELINK_NO_ACK;
  for (int attempt = 0; attempt <= options_.retries; ++attempt) {
    result = ReadOnce(options_.sub, first, destination, count);
    if (result == WIRELINK_SUCCESS) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.readDelayMs));
  }
  return result;
}

int32_t Bus::ReadOnce(int sub, int first, uint8_t* destination, uint32_t count) {
  return ReadBuffer(handle_, sub, first, destination, count, nullptr, 0);
}

int32_t Bus::SendByte(int reg, uint8_t value) { return ::SendByte(handle_, options_.sub, reg, value); }

int32_t Bus::SendBuffer(int first, const uint8_t* source, uint32_t count) {
  return ::SendBuffer(handle_, options_.sub, first, source, count, nullptr, 0);
}

int Bus::ReadFailed(const char* what, int32_t result) const {
  return Fail(kExitBus, "%s failed: no answer from %s after %d attempt%s (code %d)", what, Device().c_str(),
              options_.retries + 1, options_.retries == 0 ? "" : "s", static_cast<int>(result));
}

}  // namespace horalux
