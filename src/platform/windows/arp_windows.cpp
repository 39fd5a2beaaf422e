// Windows gives its neighbour table through "arp -a": one section per interface, a header line
// naming the interface's own address (no MAC, so it pairs with nothing), then one line per entry.
// The text is handed over whole, CR LF included: the portable reader pairs each address with the MAC
// on its line.
#include "platform/arp.h"
#include "platform/process.h"

namespace qf::platform {

boost::asio::awaitable<Result<std::string>> arpListing() {
  ProgramCall call{"arp", {"-a"}, true, std::chrono::milliseconds{10000}};
  auto outcome = co_await runProcess(std::move(call), nullptr);
  if (!outcome) co_return outcome.error();
  // Whatever a failing run printed is not used.
  if (outcome->exitCode != 0) co_return Error{"arp -a: exit status " + std::to_string(outcome->exitCode)};
  co_return std::move(outcome->output);
}

}  // namespace qf::platform
