#pragma once
// The server's reader of one request. It keeps the header fields in plain strings, so a single field
// of any size up to the header limit is held (the wire library's own message type cannot hold a field
// over 64 KiB and throws), and it reads a body in full while keeping only its first `bodyKeep` bytes.
// A request whose Transfer-Encoding does not end in chunked is refused with its header: its body has no
// length the server could trust, and reading it as empty would run whatever it holds as the next request.
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <string>

#include "http/http_types.h"

namespace qf {

class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(std::size_t bodyKeep) : keep_(bodyKeep) {}

  std::string method;
  std::string target;
  unsigned version = 11;
  HeaderList headers;
  std::string body;

  // Hands the kept bytes over; whatever of the body is read afterwards is dropped.
  std::string takeBody() {
    keep_ = 0;
    return std::move(body);
  }

 private:
  using string_view = boost::beast::string_view;
  using error_code = boost::beast::error_code;

  void on_request_impl(boost::beast::http::verb, string_view m, string_view t, int v, error_code&) override {
    method.assign(m.data(), m.size());
    target.assign(t.data(), t.size());
    version = unsigned(v);
  }
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field f, string_view name, string_view value, error_code&) override {
    if (f == boost::beast::http::field::transfer_encoding) transferEncoding_ = true;
    headers.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(error_code& ec) override {
    // The wire library calls a body chunked only when chunked is the last coding of the last field.
    if (transferEncoding_ && !chunked()) ec = boost::beast::http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view part, error_code&) override {
    keep(part);
    return part.size();
  }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view part, error_code&) override {
    keep(part);
    return part.size();
  }
  void on_finish_impl(error_code&) override {}

  void keep(string_view part) {
    if (body.size() < keep_) body.append(part.data(), std::min(part.size(), keep_ - body.size()));
  }

  std::size_t keep_;
  bool transferEncoding_ = false;
};

}  // namespace qf
