#pragma once
// The bytes of an HTTP/1.x reply, made in one piece so the server writes each reply with one call.
#include <string>
#include <string_view>

#include "http/http_types.h"

namespace qf {

// The status line, the reply's own headers (any Content-Length of theirs replaced by the body's),
// Date unless set, Connection as the keep-alive rule of the version needs it, and the body unless
// the request was HEAD or the status carries none.
std::string responseBytes(Reply& reply, bool head, bool keepAlive, unsigned version);

// A reply of the server's own that closes the connection (400, 431): text body, no Date.
std::string closingResponse(int status, std::string_view body);

}  // namespace qf
