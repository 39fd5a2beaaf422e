// Where the Windows download follows a redirect to; the rules hold on every build.
#include "platform/windows/redirect_url.h"

#include <gtest/gtest.h>

namespace qf::platform {
namespace {

TEST(RedirectUrl, LocationsResolveAgainstTheAddressThatGaveThem) {
  const std::string base = "https://standards-oui.ieee.org:8443/oui/oui.csv?x=1#top";
  struct Case {
    const char* location;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"http://mirror.example/oui.csv", "http://mirror.example/oui.csv"},
      {"HTTPS://Mirror.example/a#frag", "HTTPS://Mirror.example/a"},
      {"ftp://mirror.example/oui.csv", "ftp://mirror.example/oui.csv"},  // refused by the caller
      {"//cdn.example/oui.csv", "https://cdn.example/oui.csv"},
      {"/other/path?y=2", "https://standards-oui.ieee.org:8443/other/path?y=2"},
      {"?y=2", "https://standards-oui.ieee.org:8443/oui/oui.csv?y=2"},
      {"next.csv", "https://standards-oui.ieee.org:8443/oui/next.csv"},
      {"a:b/c", "a:b/c"},
      {"./a:b", "https://standards-oui.ieee.org:8443/oui/./a:b"},
      {"", std::nullopt},
      {"#only", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveRedirect(base, c.location), c.want) << c.location;
  EXPECT_EQ(resolveRedirect("http://host", "x"), "http://host/x");
  EXPECT_EQ(resolveRedirect("http://host?q", "/x"), "http://host/x");
  EXPECT_EQ(resolveRedirect("no scheme", "x"), std::nullopt);
}

TEST(RedirectUrl, FollowedStatuses) {
  for (int s : {301, 302, 303, 307, 308}) EXPECT_TRUE(isFollowedRedirect(s)) << s;
  for (int s : {200, 300, 304, 305, 306, 400}) EXPECT_FALSE(isFollowedRedirect(s)) << s;
}

}  // namespace
}  // namespace qf::platform
