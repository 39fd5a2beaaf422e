#pragma once
// The request and reply as handlers see them. Only the server knows the wire library; handlers,
// the guard and the router work on these plain values.
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"

namespace qf {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool headerNameEquals(std::string_view a, std::string_view b);

struct Request {
  std::string method;  // exactly as received, case kept
  std::string target;  // the raw request-target
  std::string path;    // target up to the first '?'
  std::string query;   // after the first '?', without it
  HeaderList headers;
  std::string body;                        // at most the first 1 MiB of the body, once it has been read
  CancelPtr cancel = CancelToken::make();  // cancelled when the client goes away or the handler returns
  // Given the body bytes kept so far, whether the handler has all it will look at.
  using BodyEnough = std::function<bool(std::string_view kept)>;
  // Set by the server while the body is still on the wire; empty when `body` already holds it.
  std::function<boost::asio::awaitable<bool>(BodyEnough)> bodySource;

  // First value of a header, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // Reads the body into `body`. Only handlers that need the body call it, so one that answers
  // without it never waits for a client that holds its body back. Without `enough` the whole body is
  // read; with it, only until `enough` holds or the first 1 MiB is kept, and the server reads and drops
  // the rest after the reply, so a client that holds back bytes the handler would ignore is answered.
  // False when the client went away before that; the handler then has nothing to act on.
  boost::asio::awaitable<bool> readBody(BodyEnough enough = {});
};

struct Reply {
  int status = 200;
  HeaderList headers;
  std::string body;
  // Whatever must stay alive while the reply is being written (a lock whose holder's answer must reach
  // the client before the next holder can start). Let go just before the reply's last byte is sent, or
  // when the write fails: a client that has read the whole reply finds them gone.
  std::vector<std::shared_ptr<void>> holds;

  void set(std::string_view name, std::string value);  // replaces every value of that name
  void erase(std::string_view name);
  const std::string* find(std::string_view name) const;
};

using Handler = std::function<boost::asio::awaitable<void>(Request&, Reply&)>;

}  // namespace qf
