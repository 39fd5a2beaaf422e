#include "http/response_bytes.h"

#include <boost/beast/http/status.hpp>
#include <ctime>

namespace qf {

namespace {

// The Date text changes once a second; each thread keeps the last one it made.
const std::string& httpDate() {
  thread_local std::time_t made = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != made) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    char buf[64];
    text.assign(buf, std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm));
    made = now;
  }
  return text;
}

void statusLine(std::string& out, int status, unsigned version) {
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(unsigned(status)));
  out.append(reason.data(), reason.size());
  out += "\r\n";
}

// A line break inside a value would end the header early and let the rest pass for headers of its
// own; it is written as a blank instead.
void header(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
  out += "\r\n";
}

}  // namespace

std::string responseBytes(Reply& rep, bool head, bool keepAlive, unsigned version) {
  bool noBody = rep.status == 204 || rep.status == 304 || (rep.status >= 100 && rep.status < 200);
  std::string out;
  out.reserve(256 + rep.headers.size() * 48 + rep.body.size());
  statusLine(out, rep.status, version);
  for (const auto& [k, v] : rep.headers)
    if (!headerNameEquals(k, "Content-Length")) header(out, k, v);
  if (!rep.find("Date")) header(out, "Date", httpDate());
  if (!noBody) header(out, "Content-Length", std::to_string(rep.body.size()));
  if (version >= 11 && !keepAlive) header(out, "Connection", "close");
  if (version == 10 && keepAlive) header(out, "Connection", "keep-alive");
  out += "\r\n";
  if (!noBody && !head) out += rep.body;
  return out;
}

std::string closingResponse(int status, std::string_view body) {
  std::string out;
  statusLine(out, status, 11);
  header(out, "Content-Type", "text/plain; charset=utf-8");
  header(out, "Connection", "close");
  header(out, "Content-Length", std::to_string(body.size()));
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace qf
