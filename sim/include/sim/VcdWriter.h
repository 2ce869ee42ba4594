// A value-change-dump trace of the bus wires, for PulseView and sigrok-cli:
// one module with the wires of the adapter table (scl, sda), a timescale of
// the chosen step (1ns, 10ns, 100ns or 1us; an importer makes one sample of
// each step, so 100 ns, 10 MHz, keeps a minute of bus at 6 x 10^8 samples
// while a 5 us SCL phase still spans 50), both initial values at #0, then
// every change under its own strictly increasing timestamp, counted in steps
// from #0 (a change that falls in the step of the one before is moved on by
// one step, so none is lost and their order stays). Flush ends the file with
// a lone timestamp after the last change, so the file is complete and valid;
// a later change takes that timestamp's place (and comes after it in time),
// so the file never holds a timestamp without a change but at its end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/Wires.h"

namespace sim {

class VcdWriter {
 public:
  VcdWriter() = default;
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;
  ~VcdWriter();

  // Creates (truncates) the file and writes the header and the levels at #0.
  // originNs is the monotonic time that #0 stands for; stepNs is 1, 10, 100
  // or 1000 (anything else is refused).
  bool Open(const std::string& path, int64_t originNs, int64_t stepNs, bool sclHigh, bool sdaHigh, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

  void Change(int64_t monotonicNs, Line line, bool high);

  // Ends the file with a timestamp after the last change (when a change came
  // since the last Flush) and pushes it to the disk. False when a write failed.
  bool Flush();

 private:
  void Put(const std::string& text);

  std::FILE* file_ = nullptr;
  int64_t originNs_ = 0;
  int64_t stepNs_ = 1;
  int64_t lastStep_ = 0;     // the last timestamp written
  bool ended_ = false;       // the file ends with its end timestamp
  long trailerOffset_ = -1;  // where the lone end timestamp starts, or -1
  bool failed_ = false;
};

}  // namespace sim
