#include "http/reply.h"

namespace qf {

void writeJsonText(Reply& w, std::string json) {
  w.set("Content-Type", "application/json; charset=utf-8");
  w.status = 200;
  json += '\n';
  w.body = std::move(json);
}

void errorReply(Reply& w, std::string_view message, int code) {
  w.erase("Content-Length");
  w.set("Content-Type", "text/plain; charset=utf-8");
  w.set("X-Content-Type-Options", "nosniff");
  w.status = code;
  w.body.assign(message);
  w.body += '\n';
}

}  // namespace qf
