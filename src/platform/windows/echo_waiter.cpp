// The waiter thread owns every echo in flight: it opens the handle, sends, waits and reads the replies,
// so no echo's memory is freed while the system may still write into it. Requests reach it through a
// locked inbox and an APC that wakes its alertable wait.
#include "platform/windows/echo_waiter.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ping.h"
#include "platform/windows/neighbour_rows.h"

namespace qf::platform {

namespace {

constexpr std::size_t kMaxInFlight = MAXIMUM_WAIT_OBJECTS;
constexpr char kPayload[] = "quillfen";
// Room for the reply, an ICMP error's quoted header and the status block the system puts in front.
constexpr DWORD kReplySize = sizeof(ICMP_ECHO_REPLY) + sizeof kPayload + 8 + 64 + 16;

struct InFlight {
  std::shared_ptr<EchoRequest> request;
  HANDLE icmp = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  std::unique_ptr<unsigned char[]> reply;

  void close() {
    if (event) ::CloseHandle(event);
    if (icmp != INVALID_HANDLE_VALUE) ::IcmpCloseHandle(icmp);
  }
};

EchoOutcome judge(unsigned char* reply, DWORD count, const std::array<std::uint8_t, 4>& target) {
  std::vector<EchoReplyRow> rows;
  auto* r = reinterpret_cast<ICMP_ECHO_REPLY*>(reply);
  for (DWORD i = 0; i < count; ++i) {
    EchoReplyRow row;
    std::memcpy(row.from.data(), &r[i].Address, 4);
    row.status = r[i].Status;
    rows.push_back(row);
  }
  return answeredBy(rows, target) ? EchoOutcome::Reply : EchoOutcome::NoReply;
}

// An immediate failure with an IP status is the echo's own result; anything else means the
// interface itself is not available to us.
EchoOutcome immediateFailure(DWORD error) {
  return error >= IP_STATUS_BASE ? EchoOutcome::NoReply : EchoOutcome::Unavailable;
}

class Waiter {
 public:
  Waiter() { thread_ = ::CreateThread(nullptr, 0, &Waiter::main, this, 0, nullptr); }

  bool running() const { return thread_ != nullptr; }

  void submit(std::shared_ptr<EchoRequest> request) {
    {
      std::lock_guard lock(m_);
      inbox_.push_back(std::move(request));
    }
    ::QueueUserAPC(&Waiter::wake, thread_, 0);
  }

 private:
  static void CALLBACK wake(ULONG_PTR) {}

  static DWORD WINAPI main(void* self) {
    static_cast<Waiter*>(self)->loop();
    return 0;
  }

  void loop() {
    std::vector<HANDLE> events;
    for (;;) {
      takeInbox();
      startQueued();
      if (inFlight_.empty()) {
        ::SleepEx(INFINITE, TRUE);
        continue;
      }
      events.clear();
      for (auto& e : inFlight_) events.push_back(e.event);
      DWORD r =
          ::WaitForMultipleObjectsEx(static_cast<DWORD>(events.size()), events.data(), FALSE, INFINITE, TRUE);
      if (r == WAIT_IO_COMPLETION) continue;
      if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + events.size()) {
        complete(r - WAIT_OBJECT_0);
      } else {
        failAll();
      }
    }
  }

  void takeInbox() {
    std::lock_guard lock(m_);
    for (auto& r : inbox_) queued_.push_back(std::move(r));
    inbox_.clear();
  }

  void startQueued() {
    while (inFlight_.size() < kMaxInFlight && !queued_.empty()) {
      auto request = std::move(queued_.front());
      queued_.pop_front();
      if (!request->abandoned()) start(std::move(request));
    }
  }

  void start(std::shared_ptr<EchoRequest> request) {
    InFlight e;
    e.request = std::move(request);
    e.icmp = ::IcmpCreateFile();
    e.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    e.reply = std::make_unique<unsigned char[]>(kReplySize);
    if (e.icmp == INVALID_HANDLE_VALUE || !e.event) {
      e.close();
      e.request->finish(EchoOutcome::Unavailable);
      return;
    }
    IPAddr to;
    auto target = e.request->target();
    std::memcpy(&to, target.data(), 4);
    DWORD n =
        ::IcmpSendEcho2(e.icmp, e.event, nullptr, nullptr, to, const_cast<char*>(kPayload), sizeof kPayload,
                        nullptr, e.reply.get(), kReplySize, static_cast<DWORD>(kPingWait.count()));
    DWORD error = n == 0 ? ::GetLastError() : ERROR_SUCCESS;
    if (n == 0 && error == ERROR_IO_PENDING) {
      inFlight_.push_back(std::move(e));
      return;
    }
    e.request->finish(n > 0 ? judge(e.reply.get(), n, target) : immediateFailure(error));
    e.close();
  }

  void complete(std::size_t i) {
    auto e = std::move(inFlight_[i]);
    inFlight_.erase(inFlight_.begin() + static_cast<std::ptrdiff_t>(i));
    DWORD n = ::IcmpParseReplies(e.reply.get(), kReplySize);
    e.request->finish(judge(e.reply.get(), n, e.request->target()));
    e.close();
  }

  // A wait that fails names no echo: every echo in flight is given up rather than waited on again
  // in a loop. Their buffers are kept, since the system may still complete them.
  void failAll() {
    for (auto& e : inFlight_) {
      e.request->finish(EchoOutcome::NoReply);
      (void)e.reply.release();
    }
    inFlight_.clear();
  }

  HANDLE thread_ = nullptr;
  std::mutex m_;
  std::vector<std::shared_ptr<EchoRequest>> inbox_;
  // Owned by the waiter thread alone:
  std::deque<std::shared_ptr<EchoRequest>> queued_;
  std::vector<InFlight> inFlight_;
};

// Never destroyed: its thread may still be waiting while the process exits.
Waiter& waiter() {
  static Waiter* w = new Waiter();
  return *w;
}

}  // namespace

void sendEcho(std::shared_ptr<EchoRequest> request) {
  auto& w = waiter();
  if (!w.running()) {
    request->finish(EchoOutcome::Unavailable);
    return;
  }
  w.submit(std::move(request));
}

bool echoInterfaceOpens() {
  HANDLE h = ::IcmpCreateFile();
  if (h == INVALID_HANDLE_VALUE) return false;
  ::IcmpCloseHandle(h);
  return true;
}

}  // namespace qf::platform
