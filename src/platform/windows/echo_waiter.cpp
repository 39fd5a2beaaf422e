// The waiter thread owns every echo in flight: it sends, and its alertable sleep runs the completion
// routine, so no echo's memory is freed while the system may still write into it. Requests reach it
// through a locked inbox and an APC that wakes the sleep.
//
// Completion comes through IcmpSendEcho2's APC routine, not its event: Wine 8 frees the request's
// status block as soon as an event-signalled echo goes pending, and the completion then writes into
// freed heap (its heap later faults in ntdll); with a routine it keeps the block until the routine ran.
#include "platform/windows/echo_waiter.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

#include "platform/ping.h"
#include "platform/windows/neighbour_rows.h"

namespace qf::platform {

namespace {

constexpr std::size_t kMaxInFlight = 64;
constexpr char kPayload[] = "quillfen";
// Room for the reply, an ICMP error's quoted header and the status block the system puts in front.
constexpr DWORD kReplySize = sizeof(ICMP_ECHO_REPLY) + sizeof kPayload + 8 + 64 + 16;
// An echo times itself out after 350 ms. One whose completion has not come long after that is given
// up: its caller is answered and its slot freed, but its buffer is kept, since the system may still
// write into it.
constexpr std::chrono::seconds kGiveUpAfter{10};
constexpr DWORD kSweepEveryMs = 1000;

using Clock = std::chrono::steady_clock;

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

class Waiter;

// One echo the system may still complete. Its address is the routine's context.
struct InFlight {
  Waiter* owner = nullptr;
  std::shared_ptr<EchoRequest> request;
  unsigned char reply[kReplySize] = {};
  Clock::time_point sent;
  bool answered = false;  // the request was finished; only the completion is still awaited
  bool counted = true;    // it holds one of the in-flight slots
};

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

  // The routine's signature since Vista (PIO_APC_ROUTINE): context, status block, reserved.
  static void NTAPI completed(void* context, void*, ULONG) {
    auto* e = static_cast<InFlight*>(context);
    e->owner->complete(e);
  }

  // The header declares the parameter as FARPROC unless the driver kit's PIO_APC_ROUTINE is seen;
  // the cast through void(*)() is the one that function-type checks accept.
  static FARPROC routine() {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Waiter::completed));
  }

  static DWORD WINAPI main(void* self) {
    static_cast<Waiter*>(self)->loop();
    return 0;
  }

  void loop() {
    for (;;) {
      takeInbox();
      startQueued();
      ::SleepEx(slotsUsed_ == 0 ? INFINITE : kSweepEveryMs, TRUE);
      giveUpOverdue();
    }
  }

  void takeInbox() {
    std::lock_guard lock(m_);
    for (auto& r : inbox_) queued_.push_back(std::move(r));
    inbox_.clear();
  }

  void startQueued() {
    while (slotsUsed_ < kMaxInFlight && !queued_.empty()) {
      auto request = std::move(queued_.front());
      queued_.pop_front();
      if (!request->abandoned()) start(std::move(request));
    }
  }

  // One handle for every echo, opened on first use and kept: opening one per echo costs a round trip
  // to the system each time.
  HANDLE icmp() {
    if (icmp_ == INVALID_HANDLE_VALUE) icmp_ = ::IcmpCreateFile();
    return icmp_;
  }

  void start(std::shared_ptr<EchoRequest> request) {
    HANDLE h = icmp();
    if (h == INVALID_HANDLE_VALUE) {
      request->finish(EchoOutcome::Unavailable);
      return;
    }
    auto& e = inFlight_.emplace_back();
    e.owner = this;
    e.request = std::move(request);
    e.sent = Clock::now();
    IPAddr to;
    auto target = e.request->target();
    std::memcpy(&to, target.data(), 4);
    DWORD n = ::IcmpSendEcho2(h, nullptr, routine(), &e, to, const_cast<char*>(kPayload), sizeof kPayload,
                              nullptr, e.reply, kReplySize, static_cast<DWORD>(kPingWait.count()));
    DWORD error = n == 0 ? ::GetLastError() : ERROR_SUCCESS;
    if (n == 0 && error == ERROR_IO_PENDING) {
      ++slotsUsed_;
      return;
    }
    e.request->finish(n > 0 ? judge(e.reply, n, target) : immediateFailure(error));
    if (n == 0) {
      // Refused before it went out: no completion will come.
      inFlight_.pop_back();
      return;
    }
    // Answered at once; the routine may still be queued for it, so its buffer waits for that.
    e.answered = true;
    e.counted = false;
  }

  void complete(InFlight* e) {
    if (!e->answered) {
      DWORD n = ::IcmpParseReplies(e->reply, kReplySize);
      e->request->finish(judge(e->reply, n, e->request->target()));
    }
    if (e->counted) --slotsUsed_;
    inFlight_.remove_if([e](const InFlight& f) { return &f == e; });
  }

  void giveUpOverdue() {
    auto now = Clock::now();
    for (auto& e : inFlight_) {
      if (e.answered || now - e.sent < kGiveUpAfter) continue;
      e.request->finish(EchoOutcome::NoReply);
      e.answered = true;
      if (e.counted) --slotsUsed_;
      e.counted = false;
    }
  }

  HANDLE thread_ = nullptr;
  std::mutex m_;
  std::vector<std::shared_ptr<EchoRequest>> inbox_;
  // Owned by the waiter thread alone:
  HANDLE icmp_ = INVALID_HANDLE_VALUE;
  std::deque<std::shared_ptr<EchoRequest>> queued_;
  std::list<InFlight> inFlight_;  // a list: the system holds pointers into its elements
  std::size_t slotsUsed_ = 0;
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
