#pragma once
// Errors as values: every operation that can fail at a boundary returns one of these. Both read the
// same way: ok() is success, error() is what went wrong.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qf {

struct Error {
  std::string text;
};

// A value, or an Error carrying a short text.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success with nothing to carry, or an Error. Default-constructed it is success.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  // This type once read true on failure: a test in a condition must say ok() so that no caller written
  // to the old meaning compiles with its sense silently reversed.
  explicit operator bool() const = delete;
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok() {
  return {};
}

}  // namespace qf
