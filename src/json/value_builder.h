#pragma once
// The handler that Boost.JSON's parser feeds while it reads a text: it builds a json::Value, keeping
// every member of an object in document order (Boost's own object folds a duplicate into the first).
#include <boost/json/basic_parser.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"

namespace qf::json {

class ValueBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  Value take() { return std::move(root_); }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) { return open(Value(Value::Array{})); }
  bool on_array_end(std::size_t, error_code&) { return close(); }
  bool on_object_begin(error_code&) { return open(Value(Value::Object{})); }
  bool on_object_end(std::size_t, error_code&) { return close(); }
  bool on_string_part(string_view s, std::size_t, error_code&) { return append(s); }
  bool on_string(string_view s, std::size_t, error_code&) {
    append(s);
    return add(Value(std::exchange(text_, {})));
  }
  bool on_key_part(string_view s, std::size_t, error_code&) { return append(s); }
  bool on_key(string_view s, std::size_t, error_code&) {
    append(s);
    frames_.back().key = std::exchange(text_, {});
    return true;
  }
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(std::int64_t i, string_view, error_code&) { return add(Value(i)); }
  bool on_uint64(std::uint64_t u, string_view, error_code&) { return add(Value(u)); }
  bool on_double(double d, string_view, error_code&) { return add(Value(d)); }
  bool on_bool(bool b, error_code&) { return add(Value(b)); }
  bool on_null(error_code&) { return add(Value()); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  // An array or object being filled, and for an object the name of the member whose value comes next.
  struct Frame {
    Value container;
    std::string key;
  };

  bool append(string_view s) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool open(Value container) {
    frames_.push_back(Frame{std::move(container), {}});
    return true;
  }
  bool close() {
    Value done = std::move(frames_.back().container);
    frames_.pop_back();
    return add(std::move(done));
  }
  bool add(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
    } else if (Frame& top = frames_.back(); top.container.isArray()) {
      top.container.asArray().push_back(std::move(v));
    } else {
      top.container.asObject().push_back(Member{std::move(top.key), std::move(v)});
    }
    return true;
  }

  std::vector<Frame> frames_;
  std::string text_;  // the string or key read so far
  Value root_;
};

}  // namespace qf::json
