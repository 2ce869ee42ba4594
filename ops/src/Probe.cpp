#include "Probe.h"

#include <cstddef>

namespace chipops {

int ProbeResult::Answering() const {
  int answering = 0;
  for (int sub = 0; sub < kSubAddressCount; ++sub) answering += Answers(sub) ? 1 : 0;
  return answering;
}

ProbeResult ProbeSubAddresses(const EntryPoints& entry, BusHandle handle) {
  ProbeResult probe;
  for (int sub = 0; sub < kSubAddressCount; ++sub) {
    uint8_t value = 0;
    probe.results[static_cast<std::size_t>(sub)] =
        entry.ReadBuffer(handle, sub, HORALUX_REG_SECONDS, &value, 1, nullptr, 0);
  }
  return probe;
}

}  // namespace chipops
