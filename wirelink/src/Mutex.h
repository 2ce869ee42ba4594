// A plain mutex for the library's locks, and a guard for it. The MinGW
// toolchains of the Windows builds may have no std::mutex (their win32
// thread model), so Windows uses a critical section, which every Windows
// the library runs on has.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace wirelink {

class Mutex {
 public:
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
  Mutex() { InitializeCriticalSection(&lock_); }
  ~Mutex() { DeleteCriticalSection(&lock_); }
  void lock() { EnterCriticalSection(&lock_); }
  void unlock() { LeaveCriticalSection(&lock_); }

 private:
  CRITICAL_SECTION lock_;
#else
  Mutex() = default;
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

 private:
  std::mutex lock_;
#endif
};

// Holds a mutex from construction to destruction, or to Unlock.
class MutexGuard {
 public:
  explicit MutexGuard(Mutex& mutex) : mutex_(&mutex) { mutex_->lock(); }
  ~MutexGuard() { Unlock(); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  void Unlock() {
    if (mutex_ != nullptr) mutex_->unlock();
    mutex_ = nullptr;
  }

 private:
  Mutex* mutex_;
};

}  // namespace wirelink
