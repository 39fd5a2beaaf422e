#pragma once
// The request guard in front of the router: admits browser pages by their Origin, adds the CORS and
// common headers, answers preflight requests, and refuses requests addressed to any host name other
// than the agent's own loopback address (a DNS-rebinding page would otherwise reach it).
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "http/http_types.h"

namespace qf {

// A page of this machine: the origin http://localhost or http://127.0.0.1, with or without a port.
struct LocalPage {
  bool named = false;        // localhost, which browsers may also reach at ::1
  unsigned short port = 80;  // where the page's program listens
};

// The local page an origin names, in the form browsers send (a port of 1 to 65535 without leading zero,
// or none); nothing for any other origin.
std::optional<LocalPage> localPageOf(std::string_view origin);

// Whether a local page may call the agent (the origin text is passed along for the log). Its answer
// depends on who serves the page, so only the agent can tell.
using LocalPageCheck = std::function<bool(const std::string& origin, const LocalPage& page)>;

// A local page is admitted by `localPage` alone; any other origin when `allowed` holds it exactly.
bool originAdmitted(const std::set<std::string>& allowed, const LocalPageCheck& localPage,
                    const std::string& origin);
bool hostAdmitted(const std::string& host);

// `allowed` holds the exact origins admitted besides the local pages, which `localPage` judges.
Handler security(std::set<std::string> allowed, LocalPageCheck localPage, Handler next);

}  // namespace qf
