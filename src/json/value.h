#pragma once
// A decoded JSON value as the lenient reader needs it: an object keeps every member in document order,
// duplicates included, so that readers can apply members one after another and let the later win.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qf::json {

struct Member;

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;
  template <class T>
  explicit Value(T v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt64() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isUInt64() const { return std::holds_alternative<std::uint64_t>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isArray() const { return std::holds_alternative<Array>(v_); }
  bool isObject() const { return std::holds_alternative<Object>(v_); }

  bool asBool() const { return std::get<bool>(v_); }
  std::int64_t asInt64() const { return std::get<std::int64_t>(v_); }
  std::uint64_t asUInt64() const { return std::get<std::uint64_t>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Array& asArray() const { return std::get<Array>(v_); }
  const Object& asObject() const { return std::get<Object>(v_); }
  Array& asArray() { return std::get<Array>(v_); }
  Object& asObject() { return std::get<Object>(v_); }

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v_;
};

struct Member {
  std::string name;
  Value value;
};

}  // namespace qf::json
