// Which local pages may call the agent, from the owners of what listens where the page is served, and
// the log line a refusal writes.
#include "agent/local_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "agent/refusal_log.h"

namespace qf {
namespace {

using platform::PeerAccount;
using platform::SocketOwner;
using namespace std::chrono_literals;

TEST(LocalPages, OnlyPagesServedByTheAgentsOwnAccount) {
  const SocketOwner own{PeerAccount::own, {}}, other{PeerAccount::other, "uid 1001 (bob)"}, unknown{};
  struct Case {
    unsigned short port;
    std::vector<SocketOwner> listeners;
    bool admitted, admittedWhereUnknownIs;  // unknown owners refused, as on Linux; admitted, as under Wine
  };
  const Case cases[] = {
      {8080, {own}, true, true},
      {8080, {other}, false, false},
      {8080, {}, false, false},            // nothing listens: nobody's page
      {8080, {own, other}, false, false},  // localhost on IPv4 is the user's, on IPv6 another's
      {8080, {own, own}, true, true},
      {8080, {unknown}, false, true},
      {8080, {own, unknown}, false, true},
      {8080, {unknown, other}, false, false},
      // The agent's own page is served on its own port; another account holding its other address
      // there would be the page a browser opens for localhost.
      {51337, {}, true, true},
      {51337, {own}, true, true},
      {51337, {unknown}, true, true},
      {51337, {own, other}, false, false},
  };
  for (const auto& c : cases) {
    for (bool named : {false, true}) {
      LocalPage page{named, c.port};
      EXPECT_EQ(localPageAdmitted(page, c.listeners, false), c.admitted)
          << c.port << " " << c.listeners.size();
      EXPECT_EQ(localPageAdmitted(page, c.listeners, true), c.admittedWhereUnknownIs)
          << c.port << " " << c.listeners.size();
    }
  }
}

struct LogFixture {
  OncePerPeriod::Clock::time_point now{};
  std::vector<std::string> lines;
  RefusalLog log{1h, [this] { return now; }, [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST(RefusalLog, OneLinePerProgramAndHourNamingIt) {
  LogFixture f;
  const SocketOwner firefox{PeerAccount::other, "firefox.exe"}, curl{PeerAccount::other, "curl.exe"};
  for (int i = 0; i < 5; ++i) {
    f.log.client(curl);
    f.log.page("http://localhost:8080", firefox);
    f.log.client(firefox);
  }
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "Connexion refusee: programme d'un autre compte (curl.exe)",
                         "Page locale refusee: http://localhost:8080 est servie par un programme d'un autre "
                         "compte (firefox.exe)",
                         "Connexion refusee: programme d'un autre compte (firefox.exe)",
                     }));
  f.lines.clear();
  f.now += 59min;
  f.log.client(curl);
  f.log.page("http://127.0.0.1:3000", firefox);  // the same program on another page: within its hour
  EXPECT_TRUE(f.lines.empty());
  f.now += 1min;
  f.log.client(curl);
  f.log.client(curl);
  f.log.client(SocketOwner{PeerAccount::other, {}});
  EXPECT_EQ(f.lines, (std::vector<std::string>{"Connexion refusee: programme d'un autre compte (curl.exe)",
                                               "Connexion refusee: programme d'un autre compte (inconnu)"}));
}

}  // namespace
}  // namespace qf
