#include <windows.h>

#include <cstdio>

#include "core/standard_error.h"
#include "platform/windows/wide.h"

namespace qf::platform {

void writeStandardError(std::string_view utf8) {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err && err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode)) {
    std::wstring text = win::toWide(utf8);
    DWORD written = 0;
    ::WriteConsoleW(err, text.data(), DWORD(text.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qf::platform
