#include "core/blocking_pool.h"

namespace qf {

BlockingPool::BlockingPool(std::size_t size, std::chrono::milliseconds idleTime)
    : size_(size > 0 ? size : 1), idleTime_(idleTime) {}

BlockingPool::~BlockingPool() {
  join();
  // Asio's services (the timers' thread) go while the queue can still take, and drop, what they hand
  // over; execution_context's own destructor would run them after this class is gone.
  shutdown();
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(m_);
  return threads_.size();
}

void BlockingPool::add(std::unique_ptr<Task> task) {
  std::unique_lock lock(m_);
  if (joining_) {
    lock.unlock();
    task.reset();  // outside the lock: destroying a handler may post again
    return;
  }
  queue_.push_back(std::move(task));
  // Each waiting thread takes one task; more tasks than waiting threads need a new thread while the
  // size allows, the rest wait for a thread to finish.
  if (idle_ > 0) wake_.notify_one();
  if (queue_.size() <= idle_ || threads_.size() >= size_) return;
  try {
    start();
  } catch (...) {
    if (!threads_.empty()) return;  // a thread alive runs it later
    auto orphan = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    throw;
  }
}

// Called with m_ held: the thread waits for it before it reads its own place in the list.
void BlockingPool::start() {
  auto self = threads_.emplace(threads_.end());
  try {
    *self = std::thread([this, self] { work(self); });
  } catch (...) {
    threads_.erase(self);
    throw;
  }
}

void BlockingPool::work(Thread self) {
  std::unique_lock lock(m_);
  for (;;) {
    while (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      task->run();
      task.reset();
      lock.lock();
      --running_;
    }
    if (running_ == 0) settled_.notify_all();
    if (joining_) break;
    ++idle_;
    bool woken = wake_.wait_for(lock, idleTime_, [&] { return !queue_.empty() || joining_; });
    --idle_;
    if (!woken) break;
  }
  // A thread cannot join itself: it leaves its handle for the next thread that ends, or for join(), and
  // joins the one left before it, which has ended or is about to.
  std::thread before = std::exchange(ended_, std::move(*self));
  threads_.erase(self);
  settled_.notify_all();
  lock.unlock();
  if (before.joinable()) before.join();
}

void BlockingPool::join() {
  std::unique_lock lock(m_);
  settled_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  joining_ = true;
  wake_.notify_all();
  settled_.wait(lock, [&] { return threads_.empty(); });
  std::thread last = std::move(ended_);
  lock.unlock();
  if (last.joinable()) last.join();
}

}  // namespace qf
