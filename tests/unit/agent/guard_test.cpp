#include "agent/guard.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(Guard, AllowedOriginsAreTheSiteAndBareLoopback) {
  EXPECT_EQ(allowedOrigins(), (std::set<std::string>{"https://quillfen.fr", "https://www.quillfen.fr",
                                                     "http://localhost", "http://127.0.0.1"}));
}

TEST(Guard, OriginAdmission) {
  const auto allowed = allowedOrigins();
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost", true},          {"http://127.0.0.1", true},
      {"https://quillfen.fr", true},       {"https://www.quillfen.fr", true},
      {"http://localhost:51337", true},    {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1:", true},  // the prefix alone is a prefix
      {"https://localhost:8443", false},   {"https://localhost", false},
      {"http://192.168.1.10:8080", false}, {"null", false},
      {"HTTP://LOCALHOST", false},         {"http://LOCALHOST:51337", false},
      {"https://Quillfen.fr", false},      {"http://quillfen.fr", false},
      {"https://quillfen.fr:443", false},  {"https://quillfen.fr.evil.example", false},
      {"https://evilquillfen.fr", false},  {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.10", false},        {"http://localhost.evil.example:80", false},
      {"http://localhost/", false},        {" http://localhost", false},
  };
  for (const auto& [origin, admitted] : cases) EXPECT_EQ(originAdmitted(allowed, origin), admitted) << origin;
}

// Only the agent's own loopback names: a page that rebinds its own domain to 127.0.0.1 still sends
// its domain in Host and is refused.
TEST(Guard, HostAdmission) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:51337", true},
      {"localhost:51337", true},
      {"LocalHost:51337", true},
      {"127.0.0.1", true},
      {"localhost", true},
      {"127.0.0.1:8080", true},
      {"evil.example:51337", false},
      {"evil.example", false},
      {"127.0.0.1.nip.io:51337", false},
      {"127.0.0.1:51337.evil.example", false},
      {"localhost.:51337", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:123456", false},
      {"127.0.0.2:51337", false},
      {"[::1]:51337", false},
      {"0.0.0.0:51337", false},
      {"", false},
  };
  for (const auto& [host, admitted] : cases) EXPECT_EQ(hostAdmitted(host), admitted) << host;
}

}  // namespace
}  // namespace qf
