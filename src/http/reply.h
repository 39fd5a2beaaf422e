#pragma once
// The two replies every handler uses: the JSON reply and the plain-text error reply.
#include <string>
#include <string_view>

#include "http/http_types.h"
#include "json/writer.h"

namespace qf {

// Sends the compact JSON text followed by one line end, status 200.
void writeJsonText(Reply& w, std::string json);

template <class T>
void writeJson(Reply& w, const T& value) {
  json::Writer jw;
  writeJson(jw, value);
  writeJsonText(w, jw.take());
}

// The message and a line feed as text/plain, with the status code.
void errorReply(Reply& w, std::string_view message, int code);

}  // namespace qf
