// The lock that lets several processes share one state file: an exclusive
// flock(2) on the folder that holds it, held for one bus transaction at a
// time. The state file itself is replaced by a rename at every save, so it
// cannot carry the lock, and the folder needs no file of the lock's own.
//
// Anyone may take a flock on a folder (`flock /tmp sleep inf`), so the lock
// is waited for a bounded time only: a holder that does not let go fails the
// bench's transfers, saying who it is, instead of freezing them.
#pragma once

#include <string>

namespace sim {

// How long a transaction waits for another holder to let go.
inline constexpr int kStateLockWaitMs = 5000;

class StateLock {
 public:
  explicit StateLock(int waitMs = kStateLockWaitMs) : waitMs_(waitMs) {}
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  ~StateLock();

  // Opens the state file's folder.
  bool Open(const std::string& statePath, std::string& error);
  // Waits for the lock up to the wait given at construction; false (with
  // why: "state locked by process N (name)" when another holder kept it)
  // when it cannot be had.
  bool Acquire(std::string& error);
  void Release();
  bool Held() const { return held_; }

 private:
  std::string Holder() const;

  int waitMs_;
  int fd_ = -1;
  bool held_ = false;
  std::string path_;
};

}  // namespace sim
