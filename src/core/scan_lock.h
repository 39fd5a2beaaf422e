#pragma once
// Admits one scan at a time. A try-lock only, never waited on, and releasable from whichever thread
// the scan's coroutine happens to resume on (which a std::mutex would not allow).
#include <atomic>

namespace qf {

class ScanLock {
 public:
  bool tryLock() { return !held_.exchange(true, std::memory_order_acquire); }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class ScanGuard {
 public:
  explicit ScanGuard(ScanLock& lock) : lock_(lock.tryLock() ? &lock : nullptr) {}
  ~ScanGuard() {
    if (lock_) lock_->unlock();
  }
  ScanGuard(const ScanGuard&) = delete;
  ScanGuard& operator=(const ScanGuard&) = delete;
  bool owns() const { return lock_ != nullptr; }

 private:
  ScanLock* lock_;
};

}  // namespace qf
