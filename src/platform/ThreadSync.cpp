// The lock and the condition variable two threads hand data over with (ThreadSync.h).
#include "platform/ThreadSync.h"

#ifdef _WIN32
#include <windows.h>

namespace zelvane {

// A zero pointer is the free SRWLOCK and the unused CONDITION_VARIABLE, so the fields' nullptr
// initialisers stand in for any init call.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "SRWLOCK and CONDITION_VARIABLE hold one pointer");

void ThreadLock::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }

void ThreadLock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }

// With flags 0 the lock is released exclusively while asleep and taken back exclusively before
// return; a wake-up may be spurious.
void ThreadCondition::wait(std::unique_lock<ThreadLock>& lock) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_),
                            reinterpret_cast<PSRWLOCK>(&lock.mutex()->srw_), INFINITE, 0);
}

// The result is dropped, so a timeout looks the same as a wake-up; callers re-check their own
// state.
void ThreadCondition::wait_for(std::unique_lock<ThreadLock>& lock,
                               std::chrono::milliseconds timeout) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_),
                            reinterpret_cast<PSRWLOCK>(&lock.mutex()->srw_),
                            static_cast<DWORD>(timeout.count()), 0);
}

void ThreadCondition::notify_all() {
  WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_));
}

}  // namespace zelvane
#endif
