#pragma once
// The Windows API speaks UTF-16; the rest of the agent speaks UTF-8. These convert at the boundary
// and turn a system error code into text.
#include <windows.h>

#include <string>
#include <string_view>

namespace qf::platform::win {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);
// The system's message for the code followed by the number in brackets; the number alone when there is
// no message.
std::string errorText(DWORD code);
// "what: <message of GetLastError()>"
std::string lastError(std::string_view what);

// Closes a kernel handle when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace qf::platform::win
