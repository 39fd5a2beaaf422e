#pragma once
// ICMP echoes through IP Helper, each sent and awaited by a worker thread of this process, at most 64
// at a time, so the event loop's threads never block on one.
//
// Why blocking calls on threads of our own rather than IcmpSendEcho2's asynchronous forms: under Wine 8
// both corrupt the process heap. With an event, Wine frees the echo's status block as soon as the echo
// goes pending and its completion writes into the freed block; with an APC routine, an echo answered
// before the call returns has that block freed twice. The blocking form keeps it until the answer.
// Asio's object_handle is no way out either: it waits through the system thread pool's wait queue, which
// Wine 8 has been seen to abort in.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/echo.h"

namespace qf::platform {

// At most 64 echoes are in flight; further ones queue in order.
class EchoRequest {
 public:
  virtual ~EchoRequest() = default;
  virtual std::array<std::uint8_t, 4> target() const = 0;
  // True once the caller stopped waiting: a request still queued is then dropped unsent.
  virtual bool abandoned() const = 0;
  // Called once, on a worker thread; must not block. An attempt that did not open the interface means
  // the system refused it to this process (no privilege, no support).
  virtual void finish(EchoAttempt attempt) = 0;
};

void sendEcho(std::shared_ptr<EchoRequest> request);

// Whether this process can open the echo interface at all.
bool echoInterfaceOpens();

}  // namespace qf::platform
