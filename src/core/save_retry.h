#pragma once
// A data file whose save failed (a full disk, a read-only folder, another program holding the file) is
// saved again in the background, after a wait that doubles from `first` up to `most` while it keeps
// failing, until a save lands. Any save that lands meanwhile, a label's or a scan's, calls it off.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace qf {

struct RetryWaits {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds most{30000};
};

class SaveRetry {
 public:
  // `save` runs on `executor` when a wait ends; it must call settle() itself, as every save does.
  SaveRetry(boost::asio::any_io_executor executor, RetryWaits waits, std::function<void()> save);

  // After every save: `behind` tells whether the file still lacks a snapshot that failed.
  void settle(bool behind);
  // Calls off a waiting retry and arms none afterwards; a save already running finishes.
  void stop();

 private:
  void fire(std::uint64_t ticket, bool cancelled);

  std::mutex m_;
  const boost::asio::any_io_executor executor_;
  // Made at the first failure: on some executors a timer's service keeps a thread of its own, which an
  // agent whose saves all land never needs.
  std::optional<boost::asio::steady_timer> timer_;
  const RetryWaits waits_;
  const std::function<void()> save_;
  std::chrono::milliseconds next_;
  std::uint64_t armed_ = 0;    // the ticket of the waiting retry; 0: none waits
  std::uint64_t tickets_ = 0;  // a wait that was called off finds its ticket gone
  bool stopped_ = false;
};

}  // namespace qf
