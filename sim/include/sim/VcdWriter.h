// A value-change-dump trace of the bus wires, for PulseView and sigrok-cli:
// one module with the wires of the adapter table (scl, sda), $timescale 1ns,
// both initial values at #0, then every change under its own strictly
// increasing timestamp (a change that falls in the nanosecond of the one
// before is moved on by 1 ns). Flush ends the file with a lone timestamp after
// the last change, so the file is complete and valid; a later change takes
// that timestamp's place (and comes after it in time), so the file never holds
// a timestamp without a change but at its end.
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
  // originNs is the monotonic time that #0 stands for.
  bool Open(const std::string& path, int64_t originNs, bool sclHigh, bool sdaHigh, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

  void Change(int64_t monotonicNs, Line line, bool high);

  // Ends the file with a timestamp after the last change (when a change came
  // since the last Flush) and pushes it to the disk. False when a write failed.
  bool Flush();

 private:
  void Put(const std::string& text);

  std::FILE* file_ = nullptr;
  int64_t originNs_ = 0;
  int64_t lastNs_ = 0;       // the last timestamp written
  bool ended_ = false;       // the file ends with its end timestamp
  long trailerOffset_ = -1;  // where the lone end timestamp starts, or -1
  bool failed_ = false;
};

}  // namespace sim
