#include "platform/windows/supervisor/log_file.h"

#include "core/wall_time.h"

namespace qf::platform::win {

namespace {

Handle openAppending(const std::wstring& path, bool inheritable) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, inheritable ? TRUE : FALSE};
  return Handle(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

void LogFile::rotateIfLarger(ULONGLONG limit) const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return;
  ULONGLONG size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size > limit) ::MoveFileExW(path_.c_str(), (path_ + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
}

Handle LogFile::openForChild() const {
  return openAppending(path_, true);
}

void LogFile::writeLine(const std::string& text) const {
  Handle file = openAppending(path_, false);
  if (!file) return;
  std::string line = formatDateTime(WallTime::now(), '/', ' ') + " supervisor: " + text + "\r\n";
  DWORD written = 0;
  ::WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

std::wstring defaultLogPath() {
  wchar_t buffer[MAX_PATH];
  DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring dir(buffer, n);
  for (const wchar_t* part : {L"\\Quillfen", L"\\NetworkAgent"}) {
    dir += part;
    ::CreateDirectoryW(dir.c_str(), nullptr);
  }
  return dir + L"\\agent.log";
}

}  // namespace qf::platform::win
