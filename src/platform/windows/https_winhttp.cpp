// HTTPS GET through WinHTTP in its synchronous mode: the system's certificate store, proxy settings and
// TLS stack, and nothing to ship.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>

#include "platform/https.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetHandleCloser {
  void operator()(HINTERNET h) const { ::WinHttpCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

Error failure(std::string_view what) {
  DWORD code = ::GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT) return Error{std::string(what) + ": time limit reached"};
  return Error{std::string(what) + ": " + win::errorText(code)};
}

// WinHTTP has no limit for a whole exchange, only one per step. Every step is given what is left of
// the time limit, and the limit is checked again between the body's pieces, so a slow server can
// never stretch the exchange past it.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
  bool passed() const { return Clock::now() >= end_; }
  int leftMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return int(std::clamp<long long>(left, 1, 0x7fffffff));
  }
  bool applyTo(HINTERNET request) const {
    int ms = leftMs();
    DWORD total = DWORD(ms);
    return ::WinHttpSetTimeouts(request, ms, ms, ms, ms) &&
           ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &total, sizeof total);
  }

 private:
  Clock::time_point end_;
};

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Result<Target> crack(const std::string& url) {
  std::wstring wide = win::toWide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = DWORD(-1);
  parts.dwUrlPathLength = DWORD(-1);
  parts.dwExtraInfoLength = DWORD(-1);
  if (!::WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts)) return failure("url " + url);
  if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP)
    return Error{"url " + url + ": not an http or https address"};
  Target t;
  t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  return t;
}

InternetHandle openSession(const std::string& userAgent) {
  std::wstring agent = win::toWide(userAgent);
  const wchar_t* name = agent.empty() ? nullptr : agent.c_str();
  // The automatic proxy (the user's settings, then WPAD) exists from Windows 8.1; before it, the
  // machine's default.
  HINTERNET session = ::WinHttpOpen(name, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session)
    session = ::WinHttpOpen(name, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  return InternetHandle(session);
}

Result<int> statusOf(HINTERNET request) {
  DWORD status = 0, size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return failure("status");
  return int(status);
}

}  // namespace

Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers) {
  // WinHTTP trusts the system's store only; another trust anchor would mean checking the chain by hand
  // with the system's own check turned off, which this agent never does.
  if (!options.caFile.empty()) return Error{"a certificate authority file is not supported on Windows"};
  Deadline deadline(options.timeLimit);
  auto target = crack(url);
  if (!target) return target.error();

  InternetHandle session = openSession(options.userAgent);
  if (!session) return failure("WinHttpOpen");
  // Compressed bodies are asked for and decoded where the system can (Windows 8.1 and later); elsewhere
  // the option is refused and the body comes as it is.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  ::WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
  InternetHandle connection(::WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
  if (!connection) return failure("connect " + url);
  InternetHandle request(::WinHttpOpenRequest(connection.get(), L"GET", target->path.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              target->secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return failure("request " + url);
  HINTERNET r = request.get();
  DWORD redirects = DWORD(std::max(0L, options.maxRedirects));
  if (redirects == 0) {
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!::WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable))
      return failure("redirects");
  } else if (!::WinHttpSetOption(r, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                                 sizeof redirects)) {
    return failure("redirects");
  }

  if (!deadline.applyTo(r)) return failure("timeouts");
  if (!::WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failure("send " + url);
  if (deadline.passed() || !deadline.applyTo(r)) return Error{"receive " + url + ": time limit reached"};
  if (!::WinHttpReceiveResponse(r, nullptr)) return failure("receive " + url);
  auto status = statusOf(r);
  if (!status) return status.error();
  if (!handlers.onStatus(*status)) return std::nullopt;

  constexpr DWORD kPiece = 256 * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  for (;;) {
    if (deadline.passed() || !deadline.applyTo(r)) return Error{"body of " + url + ": time limit reached"};
    DWORD n = 0;
    if (!::WinHttpReadData(r, buffer.get(), kPiece, &n)) return failure("body of " + url);
    if (n == 0) return std::nullopt;
    if (!handlers.onBody(std::string_view(buffer.get(), n))) return std::nullopt;
  }
}

}  // namespace qf::platform
