#include <gtest/gtest.h>

#include "discovery/ssdp.h"

namespace qf {
namespace {

TEST(SsdpText, HeaderRules) {
  struct Case {
    const char* what;
    std::string datagram, want;
  } cases[] = {
      {"no blank after the colon, two before the value",
       "HTTP/1.1 200 OK\r\nSERVER:Linux UPnP/1.0\r\nLOCATION:  v\r\n\r\n", "Linux UPnP/1.0 v"},
      {"the later Server line wins", "SERVER: first\r\nServer: second\r\nLOCATION: http://h/d.xml\r\n",
       "second http://h/d.xml"},
      {"location alone carries no blank", "HTTP/1.1 200 OK\r\nLocation: http://10.0.0.1:80/\r\n",
       "http://10.0.0.1:80/"},
      {"server alone carries no blank", "NOTIFY * HTTP/1.1\r\nserver: MiniDLNA/1.3.0\r\n", "MiniDLNA/1.3.0"},
      {"neither header", "HTTP/1.1 200 OK\r\nST: ssdp:all\r\nUSN: uuid:x\r\n", ""},
      {"a longer name ending the same does not count", "X-Server: no\r\nMy-Location: no\r\n", ""},
      {"white space before the colon does not count", "Server : no\r\nLOCATION\t: no\r\n", ""},
      {"white space before the name counts", "  \tsErVeR: a\r\n LoCaTiOn:\thttp://b\t\r\n", "a http://b"},
      {"LF only, value case kept", "SERVER: Linux/5 UPnP/1.0 MiniUPnPd/2.3.1\nLOCATION: HTTP://X/\n",
       "Linux/5 UPnP/1.0 MiniUPnPd/2.3.1 HTTP://X/"},
      {"Unicode white space is trimmed", "\u00a0Server:\u2003Box\u00a0\r\n", "Box"},
      {"an empty value is no value", "SERVER:\r\nLOCATION: y\r\n", "y"},
      {"an empty later line replaces an earlier value", "SERVER: a\r\nSERVER:\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ssdpText(c.datagram), c.want) << c.what;
}

TEST(SsdpText, SearchRequestIsSixLinesOf94Bytes) {
  EXPECT_EQ(kSsdpSearch.size(), 94u);
  EXPECT_TRUE(kSsdpSearch.ends_with("ST: ssdp:all\r\n\r\n"));
}

}  // namespace
}  // namespace qf
