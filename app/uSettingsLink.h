// The settings dialog and a read pause, as the chip's operations ask for
// them (ChipLink.h): each setting is read at the moment it is needed. Every
// window that talks to the chip links through one of these.
#ifndef USETTINGSLINK_H
#define USETTINGSLINK_H

#include <cstdint>
#include <functional>

#include "ChipLink.h"
#include "uSettingsForm.h"

class TSettingsLink final : public chipops::LinkSettings {
 public:
  using TPause = std::function<void(int delayMs)>;
  // pause must outlive the link.
  explicit TSettingsLink(const TPause& pause) : FPause(pause) {}

  BusHandle Handle() override { return frmSettings->GetHandle(); }
  std::int32_t SubAddress() override { return frmSettings->GetDeviceAddress(); }
  int RetryCount() override { return frmSettings->GetRetryCount(); }
  int ReadDelayMs() override { return frmSettings->GetReadDelay(); }
  void Pause(int delayMs) override { FPause(delayMs); }

 private:
  const TPause& FPause;
};

#endif  // USETTINGSLINK_H
