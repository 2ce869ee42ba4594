/*
 * Reads one byte from register HORALUX_REG_SECONDS at each sub-address in turn and keeps every
 * result beside its failure, so a sub-address that does not answer never ends the probe early.
 */
#include "Probe.h"

#include <cstddef>

#include "ChipLink.h"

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
    WirelinkFailure& failure = probe.failures[static_cast<std::size_t>(sub)];
    failure = NoFailure();
    probe.results[static_cast<std::size_t>(sub)] =
        entry.Read(handle, sub, HORALUX_REG_SECONDS, &value, 1, nullptr, 0, &failure);
  }
  return probe;
}

}  // namespace chipops
