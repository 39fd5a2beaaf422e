#pragma once
// The one JSON writer of the agent. Its output form is exact: members in the order written, "<", ">"
// and "&" as \u003c, \u003e and \u0026, control characters escaped, invalid UTF-8 as \ufffd, all
// other text as its UTF-8 bytes. With an indent it lays out one member per line, empty containers as
// {} and [], and no line end after the last brace.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qf::json {

void appendEscaped(std::string& out, std::string_view text);  // with the enclosing quotes

class Writer {
 public:
  explicit Writer(int indent = 0) : indent_(indent) {}

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view k);
  Writer& string(std::string_view s);
  Writer& number(std::int64_t n);
  Writer& boolean(bool b);

  // Record members.
  Writer& member(std::string_view k, std::string_view v) { return key(k).string(v); }
  Writer& member(std::string_view k, const char* v) { return key(k).string(v); }
  Writer& member(std::string_view k, std::int64_t v) { return key(k).number(v); }
  Writer& member(std::string_view k, int v) { return key(k).number(v); }
  Writer& member(std::string_view k, bool v) { return key(k).boolean(v); }
  Writer& member(std::string_view k, const std::vector<std::string>& v);
  // Members that their record leaves out when empty.
  Writer& memberOmitEmpty(std::string_view k, std::string_view v) { return v.empty() ? *this : member(k, v); }
  Writer& memberOmitEmpty(std::string_view k, std::int64_t v) { return v == 0 ? *this : member(k, v); }
  Writer& memberOmitEmptyBool(std::string_view k, bool v) { return v ? member(k, v) : *this; }
  Writer& memberOmitEmpty(std::string_view k, const std::vector<std::string>& v) {
    return v.empty() ? *this : member(k, v);
  }

  // Room for the whole text up front: growing a large text step by step costs more than writing it.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline(size_t level);
  Writer& close(char c);

  std::string out_;
  int indent_;
  std::vector<bool> hasMembers_;  // one per open container
  bool afterKey_ = false;
};

}  // namespace qf::json
