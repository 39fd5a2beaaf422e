// Windows pings through the system's ping program, whose own 350 ms wait is what the sweep's timing
// is built around.
#include "core/ip_text.h"
#include "platform/ping.h"
#include "platform/process.h"

namespace qf::platform {

namespace {

// The program waits 350 ms itself; the bound only guards against one that ignores its wait.
constexpr std::chrono::milliseconds kCommandLimit{2000};

}  // namespace

PingMethod choosePingMethod() {
  return PingMethod::SystemCommand;
}

boost::asio::awaitable<Status> pingOnce(PingMethod, CancelPtr cancel, std::string ip) {
  auto addr = parseIP(ip);
  if (!addr || !addr->dotted) co_return Error{"not an IPv4 address: " + ip};
  // One echo request, at most 350 ms for its reply.
  ProgramCall call{"ping", {"-n", "1", "-w", "350", ip}, false, kCommandLimit};
  auto outcome = co_await runProcess(std::move(call), std::move(cancel));
  if (!outcome) co_return outcome.error();
  if (outcome->exitCode != 0) co_return Error{"ping: exit status " + std::to_string(outcome->exitCode)};
  co_return std::nullopt;
}

}  // namespace qf::platform
