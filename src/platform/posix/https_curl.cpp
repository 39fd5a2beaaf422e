// libcurl is opened on the first download rather than linked: linking maps it and its whole tree of
// TLS, Kerberos, LDAP and SSH libraries into the agent from the start, several megabytes of resident
// pages for an agent that downloads once a month. curl/curl.h gives only types and constants here.
#include <curl/curl.h>
#include <dlfcn.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/https.h"

namespace qf::platform {

namespace {

// The few libcurl functions this file calls.
struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_strerror) easy_strerror;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

Result<Curl> openCurl() {
  void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return Error{std::string("cannot load ") + kCurlLibrary + ": " + ::dlerror()};
  Curl c{};
  std::string missing;
  auto resolve = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    if (!fn) missing += missing.empty() ? name : std::string(", ") + name;
  };
  resolve(c.global_init, "curl_global_init");
  resolve(c.easy_init, "curl_easy_init");
  resolve(c.easy_cleanup, "curl_easy_cleanup");
  resolve(c.easy_setopt, "curl_easy_setopt");
  resolve(c.easy_getinfo, "curl_easy_getinfo");
  resolve(c.easy_perform, "curl_easy_perform");
  resolve(c.easy_strerror, "curl_easy_strerror");
  if (!missing.empty()) {
    ::dlclose(lib);
    return Error{std::string("cannot use ") + kCurlLibrary + ", it lacks " + missing};
  }
  if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    ::dlclose(lib);
    return Error{std::string("curl_global_init: ") + c.easy_strerror(rc)};
  }
  return c;
}

// The loaded library lives in function-local statics, the one piece of process-wide state of this
// layer: made on the first download under a lock (two downloads may start at once). It is never
// closed once initialised: libcurl and the TLS and Kerberos libraries under it may leave per-thread
// cleanup in the threads that used them, which must still find its code when those threads end. A
// failure is not kept: the next download tries again, so installing the library needs no restart.
Result<const Curl*> loadCurl() {
  static std::mutex mu;
  static std::optional<Curl> loaded;
  std::lock_guard lock(mu);
  if (!loaded) {
    auto opened = openCurl();
    if (!opened) return opened.error();
    loaded = *opened;
  }
  return &*loaded;
}

struct Transfer {
  const Curl* api = nullptr;
  CURL* curl = nullptr;
  const HttpsHandlers* handlers = nullptr;
  bool statusSeen = false;
  bool endedByHandler = false;
  std::exception_ptr thrown;  // from a handler; carried past curl's C frames, rethrown after

  // Reports the final status once; curl keeps the bodies of the redirects it follows to itself.
  bool reportStatus() {
    if (statusSeen) return true;
    statusSeen = true;
    long code = 0;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (handlers->onStatus(static_cast<int>(code))) return true;
    endedByHandler = true;
    return false;
  }
};

size_t onWrite(char* data, size_t, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  try {
    if (!t->reportStatus()) return 0;
    if (n == 0 || t->handlers->onBody(std::string_view(data, n))) return n;
  } catch (...) {
    t->thrown = std::current_exception();
  }
  t->endedByHandler = true;
  return 0;  // curl stops reading with a write error, which is no failure here
}

// curl's own text for a refused redirect ("Protocol not supported") tells the user nothing of what
// happened; the address it was sent to does.
Status refusedRedirectOf(const Curl& api, CURL* c, const std::string& url) {
  long redirects = 0;
  char* at = nullptr;
  api.easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  api.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &at);
  if (redirects == 0 || !at || redirectAllowed(url, at)) return ok();
  return refusedRedirect(at);
}

}  // namespace

Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers) {
  auto loaded = loadCurl();
  if (!loaded) return loaded.error();
  const Curl& api = **loaded;
  char errorText[CURL_ERROR_SIZE] = "";  // outlives the handle that writes into it
  std::unique_ptr<CURL, decltype(api.easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return Error{"curl_easy_init failed"};
  Transfer t;
  t.api = &api;
  t.curl = curl.get();
  t.handlers = &handlers;
  CURL* c = curl.get();
  auto set = api.easy_setopt;
  set(c, CURLOPT_URL, url.c_str());
  set(c, CURLOPT_NOSIGNAL, 1L);
  set(c, CURLOPT_ERRORBUFFER, errorText);
  set(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeLimit.count()));
  set(c, CURLOPT_FOLLOWLOCATION, 1L);
  set(c, CURLOPT_MAXREDIRS, options.maxRedirects);
  set(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // curl holds to the redirect rule itself: after a start on https, only https.
  set(c, CURLOPT_REDIR_PROTOCOLS_STR, redirectAllowed(url, "http:") ? "http,https" : "https");
  set(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this build decodes
  set(c, CURLOPT_SSL_VERIFYPEER, 1L);
  set(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) set(c, CURLOPT_CAINFO, options.caFile.c_str());
  if (!options.userAgent.empty()) set(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  set(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  set(c, CURLOPT_WRITEFUNCTION, &onWrite);
  set(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = api.easy_perform(c);
  if (t.thrown) std::rethrow_exception(t.thrown);
  if (t.endedByHandler) return ok();
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    if (auto refused = refusedRedirectOf(api, c, url); !refused.ok()) return refused;
  }
  if (rc != CURLE_OK) return Error{errorText[0] ? errorText : api.easy_strerror(rc)};
  t.reportStatus();  // a response without a body
  return ok();
}

}  // namespace qf::platform
