// Start-up only: the guard's origins, the agent, the background vendor check, the routes, the two
// start-up lines, then serve until the listener fails.
#include <boost/asio/io_context.hpp>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "agent/constants.h"
#include "agent/origins.h"
#include "agent/process_end.h"
#include "agent/server_options.h"
#include "api/routes.h"
#include "core/exit_status.h"
#include "core/log.h"
#include "http/server.h"

int main() {
  using namespace qf;
  auto origins = allowedOrigins();
  auto agent = newAgent();
  if (!agent) fatal(agent.error().text);
  Agent& a = **agent;
  a.ensureVendorDBInBackground();

  boost::asio::io_context io;
  saveWhatWaitsBeforeTheEnd(a, io);
  HttpServer server(io, makeAgentHandler(a, std::move(origins)), serverOptionsForThisProcess());
  logLine("Quillfen Network Agent " + std::string(kVersion) + " listening on http://" +
          std::string(kListenAddress));
  logLine("Local data: " + a.dataDir());
  auto at =
      boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(std::string(kListenHost)), kListenPort);
  if (auto st = server.listen(at); !st.ok())
    fatal(st.error().text, st.portReserved() ? kExitPortReserved : kExitFatal);
  // A browser tries the IPv6 address of localhost first: a program of another account listening there
  // would be the page it opens for http://localhost:51337/, and that page would be admitted by the
  // guard. A system without IPv6 loopback has no such address, and the agent serves on IPv4 alone.
  auto v6 = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v6(std::string(kListenHostV6)),
                                           kListenPort);
  if (auto st = server.listenBeside(v6); !st.ok())
    logLine(st.error().text + "; serving on " + std::string(kListenAddress) + " alone");
  server.start([](Error e) { fatal(e.text); });

  std::vector<std::thread> threads;
  for (int i = 1; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
  return 1;
}
