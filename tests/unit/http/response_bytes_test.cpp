#include "http/response_bytes.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

Reply reply(int status, std::string body, HeaderList headers = {}) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.set("Date", "D");  // fixed, so the bytes can be compared whole
  return r;
}

TEST(ResponseBytes, FramingByVersionMethodAndStatus) {
  struct Case {
    Reply rep;
    bool head, keepAlive;
    unsigned version;
    const char* bytes;
  };
  Case cases[] = {
      {reply(200, "hi", {{"Content-Length", "99"}}), false, true, 11,
       "HTTP/1.1 200 OK\r\nDate: D\r\nContent-Length: 2\r\n\r\nhi"},
      {reply(200, "hi"), true, false, 11,
       "HTTP/1.1 200 OK\r\nDate: D\r\nContent-Length: 2\r\nConnection: close\r\n\r\n"},
      {reply(204, "ignored"), false, true, 11, "HTTP/1.1 204 No Content\r\nDate: D\r\n\r\n"},
      {reply(404, "x"), false, true, 10,
       "HTTP/1.0 404 Not Found\r\nDate: D\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\nx"},
      {reply(405, ""), false, false, 10,
       "HTTP/1.0 405 Method Not Allowed\r\nDate: D\r\nContent-Length: 0\r\n\r\n"},
      // A line break in a value cannot start a header of its own.
      {reply(301, "", {{"Location", "/a\r\nSet-Cookie: x"}}), false, true, 11,
       "HTTP/1.1 301 Moved Permanently\r\nLocation: /a  Set-Cookie: x\r\nDate: D\r\nContent-Length: "
       "0\r\n\r\n"},
  };
  for (auto& c : cases) EXPECT_EQ(responseBytes(c.rep, c.head, c.keepAlive, c.version), c.bytes) << c.bytes;
}

TEST(ResponseBytes, ClosingReplyOfTheServer) {
  EXPECT_EQ(closingResponse(400, "400 Bad Request"),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
            "Content-Length: 15\r\n\r\n400 Bad Request");
}

}  // namespace
}  // namespace qf
