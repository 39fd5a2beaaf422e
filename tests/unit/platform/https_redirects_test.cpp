// Which redirects a download follows, on every platform.
#include <gtest/gtest.h>

#include "platform/https.h"

namespace qf::platform {
namespace {

TEST(HttpsRedirects, AStartOnHttpsStaysOnHttps) {
  struct Case {
    const char* start;
    const char* next;
    bool followed;
  };
  const Case cases[] = {
      {"https://standards-oui.ieee.org/oui/oui.csv", "https://mirror.example/oui.csv", true},
      {"https://standards-oui.ieee.org/oui/oui.csv", "HTTPS://mirror.example/oui.csv", true},
      {"HTTPS://standards-oui.ieee.org/oui/oui.csv", "http://mirror.example/oui.csv", false},
      {"https://standards-oui.ieee.org/oui/oui.csv", "http://standards-oui.ieee.org/oui/oui.csv", false},
      {"https://standards-oui.ieee.org/oui/oui.csv", "httpsx://mirror.example/", false},
      {"https://standards-oui.ieee.org/oui/oui.csv", "ftp://mirror.example/oui.csv", false},
      // A test's stand-in on plain http may move to either.
      {"http://127.0.0.1:8080/oui.csv", "http://127.0.0.1:8080/next.csv", true},
      {"http://127.0.0.1:8080/oui.csv", "https://127.0.0.1:8443/oui.csv", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redirectAllowed(c.start, c.next), c.followed) << c.start << " -> " << c.next;
  EXPECT_EQ(refusedRedirect("http://mirror.example/oui.csv").text,
            "redirection refusee vers une adresse non https: http://mirror.example/oui.csv");
}

}  // namespace
}  // namespace qf::platform
