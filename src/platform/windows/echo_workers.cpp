// Worker threads are started as echoes queue up, up to the limit, and end after a while without work,
// so an idle agent keeps none. Each keeps its own echo handle for as long as it lives.
#include "platform/windows/echo_workers.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ping.h"
#include "platform/windows/neighbour_rows.h"

namespace qf::platform {

namespace {

constexpr std::size_t kMaxWorkers = 64;
// As long as the blocking pool's threads wait: a sweep's rounds of echoes, 350 ms apart, keep a scan's
// workers, and the 64 of a scan (about 1 MB each under Wine) are gone seconds after it.
constexpr std::chrono::seconds kIdleEnd{5};
// A worker only sends and waits: a small stack is plenty.
constexpr SIZE_T kWorkerStack = 256 * 1024;
constexpr char kPayload[] = "quillfen";
// Room for the reply, an ICMP error's quoted header and the status block the system puts in front.
constexpr DWORD kReplySize = sizeof(ICMP_ECHO_REPLY) + sizeof kPayload + 8 + 64 + 16;

// The system refused the echo interface to this process: the ping program stands in.
const EchoAttempt kRefused{false, {}};

EchoAttempt noReply() {
  return {true, Error{"no echo reply"}};
}

// Answered only by a reply from the pinged address within the wait; error reports are no answer.
EchoAttempt judge(const unsigned char* reply, DWORD count, const std::array<std::uint8_t, 4>& target) {
  std::vector<EchoReplyRow> rows;
  auto* r = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
  for (DWORD i = 0; i < count; ++i) {
    EchoReplyRow row;
    std::memcpy(row.from.data(), &r[i].Address, 4);
    row.status = r[i].Status;
    rows.push_back(row);
  }
  return answeredBy(rows, target) ? EchoAttempt{true, ok()} : noReply();
}

// A failure with an IP status (timed out, unreachable) is the echo's own result; anything else means
// the interface itself is not available to us.
EchoAttempt failureOutcome(DWORD error) {
  return error >= IP_STATUS_BASE ? noReply() : kRefused;
}

EchoAttempt echo(HANDLE icmp, const std::array<std::uint8_t, 4>& target) {
  unsigned char reply[kReplySize];
  IPAddr to;
  std::memcpy(&to, target.data(), 4);
  DWORD n = ::IcmpSendEcho2(icmp, nullptr, nullptr, nullptr, to, const_cast<char*>(kPayload), sizeof kPayload,
                            nullptr, reply, kReplySize, static_cast<DWORD>(kPingWait.count()));
  return n > 0 ? judge(reply, n, target) : failureOutcome(::GetLastError());
}

class Workers {
 public:
  void submit(std::shared_ptr<EchoRequest> request) {
    std::unique_lock lock(m_);
    queue_.push_back(std::move(request));
    // Each free worker takes one queued echo; one more is started while they do not cover the queue.
    if (queue_.size() > free_ && running_ < kMaxWorkers) start();
    if (running_ == 0) {
      // Not even one thread could be started: nothing would ever take the echo.
      auto r = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      r->finish(kRefused);
      return;
    }
    ready_.notify_one();
  }

 private:
  // Called with m_ held.
  void start() {
    HANDLE t = ::CreateThread(nullptr, kWorkerStack, &Workers::main, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                              nullptr);
    if (!t) return;
    ::CloseHandle(t);
    ++running_;
    ++free_;
  }

  static DWORD WINAPI main(void* self) {
    static_cast<Workers*>(self)->work();
    return 0;
  }

  void work() {
    HANDLE icmp = ::IcmpCreateFile();
    for (bool busy = false; auto request = next(busy); busy = true) {
      if (icmp == INVALID_HANDLE_VALUE) icmp = ::IcmpCreateFile();
      request->finish(icmp == INVALID_HANDLE_VALUE ? kRefused : echo(icmp, request->target()));
    }
    if (icmp != INVALID_HANDLE_VALUE) ::IcmpCloseHandle(icmp);
  }

  // The next request its caller still waits for; null once the worker has been idle long enough to end.
  std::shared_ptr<EchoRequest> next(bool wasBusy) {
    std::unique_lock lock(m_);
    if (wasBusy) ++free_;
    for (;;) {
      while (!queue_.empty()) {
        auto r = std::move(queue_.front());
        queue_.pop_front();
        if (r->abandoned()) continue;
        --free_;
        return r;
      }
      if (!ready_.wait_for(lock, kIdleEnd, [this] { return !queue_.empty(); })) {
        --free_;
        --running_;
        return nullptr;
      }
    }
  }

  std::mutex m_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<EchoRequest>> queue_;
  std::size_t running_ = 0;
  std::size_t free_ = 0;  // running and not busy with an echo (waiting, or just started)
};

// Never destroyed: a worker may still be waiting for an echo while the process exits.
Workers& workers() {
  static Workers* w = new Workers();
  return *w;
}

}  // namespace

void sendEcho(std::shared_ptr<EchoRequest> request) {
  workers().submit(std::move(request));
}

bool echoInterfaceOpens() {
  HANDLE h = ::IcmpCreateFile();
  if (h == INVALID_HANDLE_VALUE) return false;
  ::IcmpCloseHandle(h);
  return true;
}

}  // namespace qf::platform
