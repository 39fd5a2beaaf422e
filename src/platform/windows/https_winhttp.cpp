// HTTPS GET through WinHTTP in its synchronous mode: the system's certificate store, proxy settings and
// TLS stack, and nothing to ship.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/https.h"
#include "platform/windows/redirect_url.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetHandleCloser {
  void operator()(HINTERNET h) const { ::WinHttpCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// Every step's own time-out is what is left of the whole limit, so a step that timed out means the limit
// is reached, even when the step's timer fired a moment before the deadline as seen here. Wine reports such
// a time-out as the socket error rather than WinHTTP's own.
bool isTimeout(DWORD code) {
  return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

Error failure(std::string_view what) {
  DWORD code = ::GetLastError();
  if (isTimeout(code)) return Error{std::string(what) + ": time limit reached"};
  return Error{std::string(what) + ": " + win::errorText(code)};
}

// WinHTTP has no limit for a whole exchange, only one per step. Every step of every hop is given what
// is left of the time limit, and the limit is checked again between the body's pieces.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
  Clock::time_point end() const { return end_; }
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
  bool cracked = ::WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts);
  if (!cracked && ::GetLastError() != ERROR_WINHTTP_UNRECOGNIZED_SCHEME) return failure("url " + url);
  if (!cracked || (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP))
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

std::optional<std::wstring> locationOf(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                             &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Closes the request in flight when the time limit passes: WinHTTP's own time-outs are per step (name
// lookup, connect, send, each read), so a step begun near the end could otherwise run past the limit.
// Closing a request handle ends a blocking call on it.
class Watchdog {
 public:
  explicit Watchdog(const Deadline& deadline) : thread_([this, end = deadline.end()] { watch(end); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(m_);
      over_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void watch(HINTERNET request) {
    std::lock_guard lock(m_);
    current_ = request;
  }

  // Ends the watch of the request; false when the watchdog closed it already.
  bool release() {
    std::lock_guard lock(m_);
    current_ = nullptr;
    return !fired_;
  }

  bool fired() {
    std::lock_guard lock(m_);
    return fired_;
  }

 private:
  void watch(Clock::time_point end) {
    std::unique_lock lock(m_);
    if (cv_.wait_until(lock, end, [this] { return over_; })) return;
    fired_ = true;
    if (current_) ::WinHttpCloseHandle(current_);
    current_ = nullptr;
  }

  std::mutex m_;
  std::condition_variable cv_;
  HINTERNET current_ = nullptr;
  bool over_ = false, fired_ = false;
  std::thread thread_;
};

// A request handle that the watchdog may close first.
class WatchedRequest {
 public:
  WatchedRequest(Watchdog& dog, HINTERNET request) : dog_(dog), request_(request) { dog_.watch(request); }
  ~WatchedRequest() {
    if (request_ && dog_.release()) ::WinHttpCloseHandle(request_);
  }
  WatchedRequest(const WatchedRequest&) = delete;
  WatchedRequest& operator=(const WatchedRequest&) = delete;
  HINTERNET get() const { return request_; }

 private:
  Watchdog& dog_;
  HINTERNET request_;
};

struct Exchange {
  const std::string& url;
  const Deadline& deadline;
  Watchdog& dog;
};

Error stepFailure(const Exchange& x, const std::string& what) {
  if (x.dog.fired() || x.deadline.passed()) return Error{what + ": time limit reached"};
  return failure(what);
}

// One request of the chain, up to its response's headers; the response when it is not followed further,
// otherwise the address it redirects to.
struct Hop {
  int status = 0;
  std::optional<std::string> next;
};

Result<Hop> sendOne(HINTERNET r, const Exchange& x) {
  DWORD disable = WINHTTP_DISABLE_REDIRECTS;
  if (!::WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable))
    return failure("redirects");
  if (!x.deadline.applyTo(r)) return failure("timeouts");
  if (!::WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return stepFailure(x, "send " + x.url);
  if (x.deadline.passed() || !x.deadline.applyTo(r))
    return Error{"receive " + x.url + ": time limit reached"};
  if (!::WinHttpReceiveResponse(r, nullptr)) return stepFailure(x, "receive " + x.url);
  auto status = statusOf(r);
  if (!status) return status.error();
  Hop hop{*status, std::nullopt};
  if (!isFollowedRedirect(*status)) return hop;
  if (auto location = locationOf(r)) {
    hop.next = resolveRedirect(x.url, win::toUtf8(*location));
    if (!hop.next) return Error{"redirect from " + x.url + ": unusable Location"};
  }
  return hop;
}

Status readBody(HINTERNET r, const Exchange& x, const HttpsHandlers& handlers) {
  constexpr DWORD kPiece = 256 * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  for (;;) {
    if (x.deadline.passed() || !x.deadline.applyTo(r))
      return Error{"body of " + x.url + ": time limit reached"};
    DWORD n = 0;
    if (!::WinHttpReadData(r, buffer.get(), kPiece, &n)) return stepFailure(x, "body of " + x.url);
    if (n == 0) return ok();
    if (!handlers.onBody(std::string_view(buffer.get(), n))) return ok();
  }
}

}  // namespace

Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers) {
  // WinHTTP trusts the system's store only; another trust anchor would mean checking the chain by hand
  // with the system's own check turned off, which this agent never does.
  if (!options.caFile.empty()) return Error{"a certificate authority file is not supported on Windows"};
  Deadline deadline(options.timeLimit);
  InternetHandle session = openSession(options.userAgent);
  if (!session) return failure("WinHttpOpen");
  // Compressed bodies are asked for and decoded where the system can (Windows 8.1 and later); elsewhere
  // the option is refused and the body comes as it is.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  ::WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
  Watchdog dog(deadline);

  // Redirects are followed here rather than by WinHTTP: each hop then gets only what is left of the one
  // time limit, the count is ours, and the rule on schemes is the one of the other platforms. Only http
  // and https addresses are ever requested.
  std::string current = url;
  for (long followed = 0;; ++followed) {
    auto target = crack(current);
    if (!target) return target.error();
    InternetHandle connection(::WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
    if (!connection) return failure("connect " + current);
    WatchedRequest request(
        dog, ::WinHttpOpenRequest(connection.get(), L"GET", target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, target->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request.get()) return failure("request " + current);
    Exchange x{current, deadline, dog};
    auto hop = sendOne(request.get(), x);
    if (!hop) return hop.error();
    if (hop->next) {
      if (followed >= options.maxRedirects)
        return Error{"more than " + std::to_string(options.maxRedirects) + " redirects from " + url};
      if (!redirectAllowed(url, *hop->next)) return refusedRedirect(*hop->next);
      current = std::move(*hop->next);
      continue;
    }
    if (!handlers.onStatus(hop->status)) return ok();
    return readBody(request.get(), x, handlers);
  }
}

}  // namespace qf::platform
