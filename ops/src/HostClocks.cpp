/*
 * Reads the system clocks in nanoseconds and switches a thread to real-time scheduling for a
 * while. Civil time is UTC moved by the zone's offset, so it can be compared as a plain number.
 * BeginUrgent and EndUrgent work as a pair through the saved thread, policy and priority, with
 * urgent_ telling whether there is anything to restore.
 */
#include "HostClocks.h"

#include <time.h>

namespace chipops {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t ReadClockNs(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

SystemTime ToSystemTime(int64_t utcNs, bool utc) {
  SystemTime time{};
  const time_t seconds = static_cast<time_t>(utcNs / kNsPerSecond);
  if (utc) {
    gmtime_r(&seconds, &time.fields);
  } else {
    localtime_r(&seconds, &time.fields);
  }
  // The offset is taken for this very instant, so daylight saving is included: at one hour east,
  // UTC 0 gives 3600 seconds in nanoseconds. With gmtime_r the offset is 0.
  time.civilNs = utcNs + static_cast<int64_t>(time.fields.tm_gmtoff) * kNsPerSecond;
  return time;
}

int64_t HostClocks::MonotonicNs() { return ReadClockNs(CLOCK_MONOTONIC); }

int64_t HostClocks::CivilNs() {
  // Read just before each drift read: UTC has no offset to look up.
  const int64_t utcNs = ReadClockNs(CLOCK_REALTIME);
  return utc_ ? utcNs : ToSystemTime(utcNs, false).civilNs;
}

void HostClocks::BeginUrgent() {
  if (urgent_) return;
  const pthread_t self = pthread_self();
  int policy = 0;
  sched_param priority{};
  // A thread that is already real-time keeps its own policy and priority, and urgent_ stays false
  // so that EndUrgent leaves it alone.
  if (pthread_getschedparam(self, &policy, &priority) != 0 || policy == SCHED_FIFO || policy == SCHED_RR) return;
  sched_param urgent{};
  urgent.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (pthread_setschedparam(self, SCHED_FIFO, &urgent) != 0) return;
  urgent_ = true;
  // The thread is kept with its settings, so EndUrgent restores this one even when called from
  // another.
  thread_ = self;
  policy_ = policy;
  priority_ = priority;
}

void HostClocks::EndUrgent() {
  if (!urgent_) return;
  urgent_ = false;
  pthread_setschedparam(thread_, policy_, &priority_);
}

}  // namespace chipops
