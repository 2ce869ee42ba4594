/*
 * Parses a crystal error in ppm and applies it to a base clock. The error grows from the moment of
 * construction, where both clocks agree.
 */
#include "sim/Crystal.h"

namespace sim {

bool ParsePpm(const std::string& text, int32_t& ppm, std::string& error) {
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const bool negative = i == 1 && text[0] == '-';
  int64_t value = 0;
  // Refuses a lone sign, and limits the digits to six so that value cannot overflow.
  bool ok = i < text.size() && text.size() - i <= 6;
  for (; ok && i < text.size(); ++i) {
    ok = text[i] >= '0' && text[i] <= '9';
    value = value * 10 + (text[i] - '0');
  }
  if (!ok || value > kMaxCrystalPpm) {
    error = "WIRELINK_SIM_PPM: '" + text + "' is not a crystal error in ppm (-100000 to 100000)";
    return false;
  }
  ppm = static_cast<int32_t>(negative ? -value : value);
  return true;
}

CrystalClock::CrystalClock(std::shared_ptr<Clock> base, int32_t ppm)
    : base_(std::move(base)), ppm_(ppm), originNs_(base_->MonotonicNs()) {}

int64_t CrystalClock::MonotonicNs() {
  // elapsed * ppm / 1e6 without overflow: whole millionths, then the rest.
  constexpr int64_t kMillion = 1000000;
  const int64_t elapsed = base_->MonotonicNs() - originNs_;
  // For 1.5 s at 100 ppm: 1500 whole millions * 100 = 150000 ns extra, with no rest.
  const int64_t extra = elapsed / kMillion * ppm_ + elapsed % kMillion * ppm_ / kMillion;
  return originNs_ + elapsed + extra;
}

}  // namespace sim
