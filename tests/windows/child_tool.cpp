// A child program for the Windows process runner tests, so they need nothing from the system but
// this file. Usage: qf_child MODE [ARGS...]
//   args A...      prints each argument on a line of its own, as UTF-8
//   exit N         prints "out" on standard output and "err" on standard error, ends with code N
//   stdin          reads standard input to its end and prints "read N"
//   spawn MARKER   starts "late MARKER" as a child of its own, then sleeps a minute
//   late MARKER    after a second, creates the file MARKER
//   mark MARKER    creates the file MARKER at once, then sleeps a minute
//   hold FILE MS   opens FILE as an antivirus or indexer would (sharing read and write, not delete),
//                  prints "held", keeps it open MS milliseconds, then closes it and prints "released"
//   close CLASS    sends WM_CLOSE to the top-level window of class CLASS, then prints "alive" or "closed"
//                  as the window is after the message was handled (exit 2 when there is no such window)
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void printUtf8(const wchar_t* text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

void createMarker(const wchar_t* path) {
  HANDLE f = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
}

int spawnLate(const wchar_t* marker) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" late \"" + marker + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
    return 2;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  ::Sleep(60000);
  return 0;
}

int holdFile(const wchar_t* path, DWORD ms) {
  HANDLE f = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 2;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  ::Sleep(ms);
  ::CloseHandle(f);
  std::fputs("released\n", stdout);
  std::fflush(stdout);
  return 0;
}

int closeWindow(const wchar_t* windowClass) {
  HWND window = ::FindWindowW(windowClass, nullptr);
  if (!window) return 2;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
  std::fputs(::IsWindow(window) ? "alive\n" : "closed\n", stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  // Byte for byte: the runner is tested for passing output through unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  std::wstring mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) printUtf8(argv[i]);
    return 0;
  }
  if (mode == L"exit" && argc == 3) {
    std::fputs("out\n", stdout);
    std::fputs("err\n", stderr);
    return int(std::wcstol(argv[2], nullptr, 10));
  }
  if (mode == L"stdin") {
    long total = 0;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) total += long(n);
    std::printf("read %ld\n", total);
    return 0;
  }
  if (mode == L"hold" && argc == 4) return holdFile(argv[2], std::wcstoul(argv[3], nullptr, 10));
  if (mode == L"spawn" && argc == 3) return spawnLate(argv[2]);
  if (mode == L"close" && argc == 3) return closeWindow(argv[2]);
  if (mode == L"late" && argc == 3) {
    ::Sleep(1000);
    createMarker(argv[2]);
    return 0;
  }
  if (mode == L"mark" && argc == 3) {
    createMarker(argv[2]);
    ::Sleep(60000);
    return 0;
  }
  return 64;
}
