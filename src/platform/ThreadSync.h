// ThreadSync: the lock and the condition variable with which two threads hand data to
// each other. On Windows they are the system's slim reader/writer lock and condition
// variable, which wait in user mode: MinGW's std::mutex and std::condition_variable
// (winpthreads) wait on kernel semaphores, a system call on each side of every hand-off
// (under Wine a round trip to the wineserver, some 100 µs). Elsewhere the standard ones.
// Both work with std::lock_guard and std::unique_lock.
#pragma once

#include <chrono>
#include <mutex>

#ifndef _WIN32
#include <condition_variable>
#endif

namespace zelvane {

#ifdef _WIN32

class ThreadLock {
 public:
  ThreadLock() = default;
  ThreadLock(const ThreadLock&) = delete;
  ThreadLock& operator=(const ThreadLock&) = delete;
  void lock();
  void unlock();

 private:
  friend class ThreadCondition;
  void* srw_ = nullptr;  // an SRWLOCK: one pointer, zero when free
};

class ThreadCondition {
 public:
  ThreadCondition() = default;
  ThreadCondition(const ThreadCondition&) = delete;
  ThreadCondition& operator=(const ThreadCondition&) = delete;
  // The lock is held on entry and on return.
  void wait(std::unique_lock<ThreadLock>& lock);
  template <typename Ready>
  void wait(std::unique_lock<ThreadLock>& lock, Ready ready) {
    while (!ready()) wait(lock);
  }
  // Returns when notified or after about `timeout`, whichever comes first.
  void wait_for(std::unique_lock<ThreadLock>& lock, std::chrono::milliseconds timeout);
  void notify_all();

 private:
  void* condition_ = nullptr;  // a CONDITION_VARIABLE: one pointer, zero when unused
};

#else

using ThreadLock = std::mutex;
using ThreadCondition = std::condition_variable;

#endif

}  // namespace zelvane
