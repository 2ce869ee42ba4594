// The connections the exports hand out, as handles the library can check.
//
// A handle is never the address of anything: it is a slot number and that
// slot's generation, counted up each time the slot is freed. A handle used
// after UnInitialize (or a copy of one), or a value that was never a handle,
// finds no live slot of its generation and is refused, also when the slot has
// been given to a new connection since.
//
// Every connection belongs to the lock of its port base: an export holds that
// lock for its whole call, so two threads, on one handle or on two handles of
// one port, take turns by whole transfers. A progress callback that calls back
// into the library for the port it is called from is refused rather than
// deadlocked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "BusConnection.h"
#include "Mutex.h"

namespace wirelink {

using PortLock = std::shared_ptr<Mutex>;

class HandleTable {
 public:
  // Slot bits of a handle: the rest of it is the generation.
  static constexpr unsigned kSlotBits = sizeof(uintptr_t) >= 8 ? 16u : 8u;
  static constexpr uintptr_t kSlotCount = (uintptr_t{1} << kSlotBits) - 1;  // slot numbers 1..kSlotCount

  // The lock of a port base, made on first use; lives as long as one holder.
  PortLock LockOfBase(uint16_t base);
  // A new handle for the connection, or null when every slot is taken.
  BusHandle Add(uint16_t base, PortLock lock, std::unique_ptr<BusConnection> connection);
  // The port lock of a live handle; null for anything else.
  PortLock LockOf(BusHandle handle);
  // The live handle's connection (valid while its port lock is held); null
  // for anything else.
  BusConnection* Find(BusHandle handle);
  // Frees the slot of a live handle and gives its connection to the caller.
  std::unique_ptr<BusConnection> Remove(BusHandle handle);
  // When no connection is open, gives back the memory of the slots and the
  // port locks: the table itself is never destroyed, so at unload this is
  // what keeps its heap from outliving the library.
  void ReleaseIfIdle();

 private:
  struct Slot {
    uintptr_t generation = 1;
    uint16_t base = 0;
    PortLock lock;
    std::unique_ptr<BusConnection> connection;
  };
  Slot* Live(BusHandle handle);

  Mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<size_t> free_;
  std::map<uint16_t, std::weak_ptr<Mutex>> locks_;
};

// The process's one table. Never destroyed.
HandleTable& Connections();

// The port lock of a whole export call. Refused (Held() false) when this
// thread holds it already: a progress callback calling back into its port.
class PortCall {
 public:
  explicit PortCall(PortLock lock);
  ~PortCall();
  PortCall(const PortCall&) = delete;
  PortCall& operator=(const PortCall&) = delete;
  bool Held() const { return held_; }

 private:
  PortLock lock_;
  bool held_ = false;
};

}  // namespace wirelink
