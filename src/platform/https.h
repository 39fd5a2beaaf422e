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

// Whether a download that began at `start` may follow a redirect to `next`. One that began on https goes
// on only to https: a redirect to plain http would let whoever sits on the network path answer in the
// server's name. (Only a test's stand-in server starts on plain http.)
bool redirectAllowed(std::string_view start, std::string_view next);
// The failure of a download whose redirect was refused.
Error refusedRedirect(std::string_view next);

// No error when the exchange ended normally or a handler ended it; otherwise the client's text for the
// transport failure (no connection, TLS failure, time limit, a cut in the middle of the body).
Status httpsGet(const std::string& url, const HttpsGetOptions& options, const HttpsHandlers& handlers);

}  // namespace qf::platform
