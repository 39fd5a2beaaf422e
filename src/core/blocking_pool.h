#pragma once
// The threads for blocking work (file writes, the system resolver, downloads): a thread starts when work
// arrives and none is free, up to `size`, and ends once it has had nothing to do for `idleTime`, so an
// agent that waits for requests holds none of them (each costs a stack, about 1.2 MB under Wine).
//
// It is an Asio execution context: post, co_spawn, awaitOn and runOnPool take it or its executor as they
// take a thread_pool's. A timer made on its executor waits in Asio's own service thread of this context
// (one thread, started with the first timer), which hands the completion to the pool: the timer fires
// even when every worker has ended in between, and its handler never runs on that service thread.
#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace qf {

class BlockingPool : public boost::asio::execution_context {
 public:
  class executor_type;

  explicit BlockingPool(std::size_t size, std::chrono::milliseconds idleTime = kIdleTime);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  executor_type get_executor() noexcept;

  // Waits until no work is queued or running (work that running work posts included), then ends every
  // thread. Work that arrives afterwards is dropped without running, as a joined thread_pool does.
  void join();

  // The number of threads alive now, for the tests and the measurements.
  std::size_t threads() const;

  // Long enough that a scan's bursts of lookups and saves, a few hundred milliseconds apart at most,
  // reuse the threads of the burst before; short enough that the memory is back soon after a scan.
  static constexpr std::chrono::milliseconds kIdleTime{5000};

 private:
  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct TaskOf final : Task {
    explicit TaskOf(F&& f) : fn(std::move(f)) {}
    void run() override { fn(); }
    F fn;
  };
  using Thread = std::list<std::thread>::iterator;

  void add(std::unique_ptr<Task> task);
  void work(Thread self);
  void start();

  const std::size_t size_;
  const std::chrono::milliseconds idleTime_;
  mutable std::mutex m_;
  std::condition_variable wake_;     // work arrived, or the pool is joining
  std::condition_variable settled_;  // no work left, or a thread ended
  std::deque<std::unique_ptr<Task>> queue_;
  std::list<std::thread> threads_;  // the threads alive
  std::thread ended_;        // the last thread that ended, joined by the next one that ends or by join()
  std::size_t idle_ = 0;     // threads waiting for work
  std::size_t running_ = 0;  // tasks running now
  bool joining_ = false;
};

// What Asio requires of an executor for post, co_spawn and I/O objects (any_io_executor's properties);
// the properties it only prefers are left to their defaults.
class BlockingPool::executor_type {
 public:
  explicit executor_type(BlockingPool& pool) noexcept : pool_(&pool) {}

  BlockingPool& query(boost::asio::execution::context_t) const noexcept { return *pool_; }
  static constexpr boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) noexcept {
    return boost::asio::execution::blocking.never;
  }
  executor_type require(boost::asio::execution::blocking_t::never_t) const noexcept { return *this; }

  template <class F>
  void execute(F&& f) const {
    using Fn = std::decay_t<F>;
    pool_->add(std::make_unique<TaskOf<Fn>>(Fn(std::forward<F>(f))));
  }

  friend bool operator==(const executor_type& a, const executor_type& b) noexcept {
    return a.pool_ == b.pool_;
  }
  friend bool operator!=(const executor_type& a, const executor_type& b) noexcept {
    return a.pool_ != b.pool_;
  }

 private:
  BlockingPool* pool_;
};

inline BlockingPool::executor_type BlockingPool::get_executor() noexcept {
  return executor_type(*this);
}

}  // namespace qf
