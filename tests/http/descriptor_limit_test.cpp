// The server keeps serving once it has run out of file descriptors and some are free again. The server
// runs in a child process with a low descriptor limit, so the test process itself never runs short.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "agent/origins.h"
#include "api/routes.h"
#include "http/guard.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr rlim_t kChildLimit = 64;

// Runs the agent's server in a child whose descriptor limit is kChildLimit; ends it on destruction.
class LimitedServer {
 public:
  explicit LimitedServer(const std::string& dataDir) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) serve(dataDir, fds[1]);  // never returns
    ::close(fds[1]);
    if (::read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(fds[0]);
  }
  ~LimitedServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  unsigned short port() const { return port_; }
  std::size_t openDescriptors() const {
    std::error_code ec;
    auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec);
    return ec ? 0 : std::size_t(std::distance(it, std::filesystem::directory_iterator()));
  }

 private:
  [[noreturn]] static void serve(const std::string& dataDir, int portOut) {
    rlimit limit{kChildLimit, kChildLimit};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    auto made = newAgent(AgentOptions{.dataDir = dataDir});
    if (!made) ::_exit(1);
    auto server = new test::TestServer(makeAgentHandler(**made, allowedOrigins()));
    unsigned short port = server->port();
    if (::write(portOut, &port, sizeof port) != sizeof port) ::_exit(1);
    for (;;) ::pause();
  }

  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

TEST(ServerDescriptors, ServesAgainOnceDescriptorsAreFree) {
  test::TempDir dir;
  LimitedServer server(dir.path());
  ASSERT_NE(server.port(), 0) << "the child did not start its server";

  // More idle connections than the child may hold: it accepts until it runs out.
  asio::io_context io;
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> clients;
  for (rlim_t i = 0; i < 2 * kChildLimit; ++i) {
    clients.push_back(std::make_unique<asio::ip::tcp::socket>(io));
    clients.back()->connect({asio::ip::make_address_v4("127.0.0.1"), server.port()});
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.openDescriptors() < kChildLimit && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(server.openDescriptors(), kChildLimit) << "the child never ran out of descriptors";

  clients.clear();
  auto reply = test::parseResponse(test::rawExchange(
      server.port(), "GET /api/devices HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10s));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "[]\n");
}

}  // namespace
}  // namespace qf
#endif
