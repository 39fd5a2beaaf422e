#pragma once
// One thread of this process sends every ICMP echo through IP Helper and takes their completions in
// its alertable sleep. Asio's object_handle waits through the system thread pool's wait queue, which
// Wine 8 has been seen to abort in; a thread of our own avoids it and keeps the I/O threads free.
#include <array>
#include <cstdint>
#include <memory>

namespace qf::platform {

enum class EchoOutcome {
  Reply,        // the pinged address answered within the wait
  NoReply,      // nothing from it within the wait, or only error reports
  Unavailable,  // the system refused the echo interface to this process (no privilege, no support)
};

// At most 64 echoes are in flight; further ones queue in order.
class EchoRequest {
 public:
  virtual ~EchoRequest() = default;
  virtual std::array<std::uint8_t, 4> target() const = 0;
  // True once the caller stopped waiting: a request still queued is then dropped unsent.
  virtual bool abandoned() const = 0;
  // Called once, on the waiter thread; must not block.
  virtual void finish(EchoOutcome outcome) = 0;
};

void sendEcho(std::shared_ptr<EchoRequest> request);

// Whether this process can open the echo interface at all.
bool echoInterfaceOpens();

}  // namespace qf::platform
