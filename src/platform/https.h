#pragma once
// HTTPS GET with the body handed over piece by piece as it arrives (libcurl on Linux, WinHTTP on
// Windows). Certificates are always checked.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qf::platform {

struct HttpsGetOptions {
  // Covers connecting, every redirect, the headers and the whole body.
  std::chrono::milliseconds timeLimit{20000};
  long maxRedirects = 10;
  std::string userAgent;
  // A PEM file of the certificate authorities to trust instead of the system's; empty for the system's.
  std::string caFile;
};

struct HttpsHandlers {
  // The final response's status, once, before any byte of its body; false leaves the body unread.
  std::function<bool(int status)> onStatus;
  // The next bytes of the body, after any transfer decoding; false ends the body there.
  std::function<bool(std::string_view bytes)> onBody;
};

// No error when the exchange ended normally or a handler ended it; otherwise the client's text for the
// transport failure (no connection, TLS failure, time limit, a cut in the middle of the body).
Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers);

}  // namespace qf::platform
