// The lock that lets several processes share one state file: an exclusive
// flock(2) on the folder that holds it, held for one bus transaction at a
// time. The state file itself is replaced by a rename at every save, so it
// cannot carry the lock, and the folder needs no file of the lock's own.
#pragma once

#include <string>

namespace sim {

class StateLock {
 public:
  StateLock() = default;
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  ~StateLock();

  // Opens the state file's folder.
  bool Open(const std::string& statePath, std::string& error);
  // Waits for the lock; false (with why) when it cannot be had.
  bool Acquire(std::string& error);
  void Release();
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string path_;
};

}  // namespace sim
