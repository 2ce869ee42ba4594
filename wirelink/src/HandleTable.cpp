/*
 * Maps opaque handles to open connections and makes calls on one port take turns. Two levels of
 * locking work together: mutex_ guards the table for the length of one method, while a port's own
 * lock, held through PortCall, spans a whole call. LockOf therefore comes first, then PortCall,
 * then Find or Remove, which check the handle again because another thread may have freed its slot
 * during the wait.
 */
#include "HandleTable.h"

#include <algorithm>

#include "NeverDestroyed.h"

namespace wirelink {
namespace {

constexpr uintptr_t kSlotMask = HandleTable::kSlotCount;
constexpr uintptr_t kGenerationMask = ~uintptr_t{0} >> HandleTable::kSlotBits;

// The port locks this thread holds, innermost last: a call from a progress
// callback into another port nests one deeper. Plain values only, so that
// the thread-local storage has no destructor: one would keep the library
// from being unloaded.
constexpr int kMaxNesting = 16;
thread_local Mutex* t_held[kMaxNesting];
thread_local int t_heldCount = 0;

}  // namespace

PortLock HandleTable::LockOfBase(uint16_t base) {
  MutexGuard guard(mutex_);
  // The map keeps only weak references, so a lock whose last holder has gone is replaced here by a
  // new one.
  PortLock lock = locks_[base].lock();
  if (!lock) {
    lock = std::make_shared<Mutex>();
    locks_[base] = lock;
  }
  return lock;
}

BusHandle HandleTable::Add(uint16_t base, PortLock lock, std::unique_ptr<BusConnection> connection) {
  MutexGuard guard(mutex_);
  size_t index = 0;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else if (slots_.size() < kSlotCount) {
    index = slots_.size();
    slots_.emplace_back();
  } else {
    // The connection came in by value, so it is destroyed when the table is full.
    return nullptr;
  }
  Slot& slot = slots_[index];
  slot.base = base;
  slot.lock = std::move(lock);
  slot.connection = std::move(connection);
  // The 1 added to the index keeps the low bits nonzero, so no handle equals null: with 16 slot
  // bits, index 2 in generation 1 gives 0x10003.
  const uintptr_t value = (slot.generation << kSlotBits) | (static_cast<uintptr_t>(index) + 1);
  return reinterpret_cast<BusHandle>(value);
}

HandleTable::Slot* HandleTable::Live(BusHandle handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t number = value & kSlotMask;
  if (number == 0 || number > slots_.size()) return nullptr;
  Slot& slot = slots_[number - 1];
  if (!slot.connection || (value >> kSlotBits) != slot.generation) return nullptr;
  return &slot;
}

PortLock HandleTable::LockOf(BusHandle handle) {
  MutexGuard guard(mutex_);
  Slot* slot = Live(handle);
  return slot != nullptr ? slot->lock : nullptr;
}

BusConnection* HandleTable::Find(BusHandle handle) {
  MutexGuard guard(mutex_);
  Slot* slot = Live(handle);
  return slot != nullptr ? slot->connection.get() : nullptr;
}

std::unique_ptr<BusConnection> HandleTable::Remove(BusHandle handle) {
  MutexGuard guard(mutex_);
  Slot* slot = Live(handle);
  if (slot == nullptr) return nullptr;
  // Moved out rather than destroyed here, so that closing the connection doesn't happen under
  // mutex_.
  std::unique_ptr<BusConnection> connection = std::move(slot->connection);
  slot->lock.reset();
  // Generation 0 is never handed out, so the wrap skips it.
  slot->generation = (slot->generation + 1) & kGenerationMask;
  if (slot->generation == 0) slot->generation = 1;
  free_.push_back(static_cast<size_t>(slot - slots_.data()));
  return connection;
}

void HandleTable::ReleaseIfIdle() {
  MutexGuard guard(mutex_);
  for (const Slot& slot : slots_) {
    if (slot.connection) return;
  }
  // Swapping with an empty vector gives back the capacity, which clear() would keep.
  std::vector<Slot>().swap(slots_);
  std::vector<size_t>().swap(free_);
  locks_.clear();
}

HandleTable& Connections() {
  static NeverDestroyed<HandleTable> table;
  return table.get();
}

PortCall::PortCall(PortLock lock) : lock_(std::move(lock)) {
  // Checked before locking, since waiting for a lock this thread already holds would never end.
  if (!lock_ || t_heldCount == kMaxNesting ||
      std::find(t_held, t_held + t_heldCount, lock_.get()) != t_held + t_heldCount) {
    return;
  }
  lock_->lock();
  t_held[t_heldCount++] = lock_.get();
  held_ = true;
}

PortCall::~PortCall() {
  if (!held_) return;
  // Drops the innermost entry, so nested PortCalls must end in reverse order, on the thread that
  // made them.
  --t_heldCount;
  lock_->unlock();
}

}  // namespace wirelink
