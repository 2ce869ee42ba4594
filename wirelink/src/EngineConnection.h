// The bit-bang engine as a bus connection: an LptDevice on a parallel port.
#pragma once

#include <memory>

#include "BusConnection.h"
#include "LptDevice.h"

namespace wirelink {

class EngineConnection : public BusConnection {
 public:
  // Inside the initialiser, device names the parameter, which is moved into the member of the same
  // name. It must not be null: the methods below use it unchecked.
  explicit EngineConnection(std::unique_ptr<LptDevice> device) : device(std::move(device)) {}

  bool WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data, ProgressCallback callback,
                      int32_t user) override {
    return device->WriteRegisters(sub, reg, count, data, callback, user);
  }
  bool ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer, ProgressCallback callback,
                     int32_t user) override {
    return device->ReadRegisters(sub, reg, count, buffer, callback, user);
  }
  bool Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs) override {
    return device->Transfer(messages, count, pauseAfterStopUs);
  }
  // Replaces the base's fixed answer, that the kernel refused, with the cause the engine itself
  // holds.
  WirelinkCause LastFailure() const override { return device->LastFailure(); }

 private:
  // Sole owner of the engine, which is destroyed together with this connection.
  std::unique_ptr<LptDevice> device;
};

}  // namespace wirelink
