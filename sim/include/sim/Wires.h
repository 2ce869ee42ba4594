// The two bus wires, SDA and SCL: open drain with pull-ups. A wire is low while
// any driver pulls it low and high otherwise. Every change of a wire's level is
// reported to the observers, one change at a time, in the order it happens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

enum class Line : uint8_t { kScl = 0, kSda = 1 };
inline constexpr int kLineCount = 2;

// Who can pull a wire low: the port's buffer and the chip.
enum class Driver : uint8_t { kMaster = 0, kDevice = 1 };

class Wires {
 public:
  // Called after each change with the wire that changed and its new level.
  // An observer may pull wires itself; those changes are reported after it
  // returns.
  using Observer = std::function<void(Line line, bool high)>;

  void AddObserver(Observer observer) { observers_.push_back(std::move(observer)); }

  void Pull(Driver driver, Line line, bool low);
  bool High(Line line) const { return high_[Index(line)]; }
  bool Pulls(Driver driver, Line line) const { return low_[Index(driver)][Index(line)]; }

 private:
  template <typename E>
  static constexpr size_t Index(E e) {
    return static_cast<size_t>(e);
  }
  void Settle();

  std::array<std::array<bool, kLineCount>, 2> low_{};  // [driver][line]
  std::array<bool, kLineCount> high_{true, true};
  std::vector<Observer> observers_;
  bool settling_ = false;
};

}  // namespace sim
