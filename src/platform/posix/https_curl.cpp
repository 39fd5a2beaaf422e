#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "platform/https.h"

namespace qf::platform {

namespace {

struct Transfer {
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
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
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

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers) {
  initOnce();
  char errorText[CURL_ERROR_SIZE] = "";  // outlives the handle that writes into it
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{"curl_easy_init a echoue"};
  Transfer t;
  t.curl = curl.get();
  t.handlers = &handlers;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeLimit.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this build decodes
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
  if (!options.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  if (t.thrown) std::rethrow_exception(t.thrown);
  if (t.endedByHandler) return std::nullopt;
  if (rc != CURLE_OK) return Error{errorText[0] ? errorText : curl_easy_strerror(rc)};
  t.reportStatus();  // a response without a body
  return std::nullopt;
}

}  // namespace qf::platform
