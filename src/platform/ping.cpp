// The ping both platforms share: the system's echo interface where this process may use it, else the
// system's ping program, whose own 350 ms wait the sweep is built around.
#include "platform/ping.h"

#include "core/coroutines.h"
#include "core/ip_text.h"
#include "platform/echo.h"
#include "platform/process.h"

namespace qf::platform {

namespace asio = boost::asio;

namespace {

// The program waits 350 ms itself; the bound only guards against one that ignores its wait.
constexpr std::chrono::milliseconds kCommandLimit{2000};

asio::awaitable<Status> commandOnce(CancelPtr cancel, std::string ip) {
  ProgramCall call{"ping", pingArguments(ip), false, kCommandLimit};
  auto outcome = co_await runProcess(std::move(call), std::move(cancel));
  if (!outcome) co_return outcome.error();
  if (outcome->exitCode != 0) co_return Error{"ping: exit status " + std::to_string(outcome->exitCode)};
  co_return ok();
}

}  // namespace

asio::awaitable<Status> pingOnce(PingMethod method, CancelPtr cancel, std::string ip) {
  auto addr = parseIP(ip);
  if (!addr || !addr->dotted) co_return Error{"not an IPv4 address: " + ip};
  if (cancel && cancel->cancelled()) co_return Error{"cancelled"};
  EchoAttempt echo;
  // Assigned under an if, not chosen by a `?:`: GCC 12 work-around (core/coroutines.h).
  if (method == PingMethod::EchoSocket) echo = co_await onOwnStrand(echoOnce(cancel, addr->v4()));
  if (echo.interfaceOpened) co_return echo.status;
  co_return co_await commandOnce(std::move(cancel), std::move(ip));
}

}  // namespace qf::platform
