/*
 * Works out each line as a wired-AND: it is high only while neither driver pulls it low, and
 * observers hear of each change.
 */
#include "sim/Wires.h"

namespace sim {

void Wires::Pull(Driver driver, Line line, bool low) {
  low_[Index(driver)][Index(line)] = low;
  Settle();
}

void Wires::Settle() {
  if (settling_) {
    return;  // the outer Settle picks the change up
  }
  settling_ = true;
  bool changed = true;
  while (changed) {
    changed = false;
    // Starts over after a change, since an observer may have pulled a line meanwhile.
    for (size_t line = 0; line < kLineCount && !changed; ++line) {
      const bool high = !low_[0][line] && !low_[1][line];
      if (high != high_[line]) {
        high_[line] = high;
        changed = true;
        for (const auto& observer : observers_) {
          observer(static_cast<Line>(line), high);
        }
      }
    }
  }
  settling_ = false;
}

}  // namespace sim
