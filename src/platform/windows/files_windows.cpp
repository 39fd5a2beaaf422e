#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

using win::Handle;
using win::toWide;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

Error sysError(const std::string& what, const std::string& path) {
  return Error{win::lastError(what + " " + path)};
}

// Where the folder part of a path starts: past "C:\", or past "\\server\share\" for a network path,
// whose parts cannot be created.
std::size_t firstCreatable(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos) return path.size();
    std::size_t share = path.find_first_of("\\/", server + 1);
    return share == std::string::npos ? path.size() : share + 1;
  }
  return isSeparator(path[0]) ? 1 : 0;
}

Status writeAll(HANDLE file, std::string_view bytes) {
  constexpr std::size_t kMostPerCall = 1 << 30;  // WriteFile counts in a DWORD
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD want = DWORD(std::min(bytes.size(), kMostPerCall));
    if (!::WriteFile(file, bytes.data(), want, &written, nullptr)) return Error{win::lastError("write")};
    bytes.remove_prefix(written);
  }
  return ok();
}

// A data folder that other accounts can write (an existing folder is used as it is) may hold a file
// or a link planted under the next temporary name: CREATE_NEW never opens an existing name, and a
// name that exists is passed over for the next one.
Handle createTemporary(const std::string& path, std::string& tmp) {
  constexpr int kMostNames = 100;
  for (int tries = 0; tries < kMostNames; ++tries) {
    tmp = temporaryNameFor(path, ::GetCurrentProcessId(), nextTemporaryNumber());
    Handle file(::CreateFileW(toWide(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD error = ::GetLastError();
    if (file || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) return file;
  }
  return Handle();  // the last error is still "exists"
}

// Antivirus, search indexers, backup and sync tools open files for a moment all the time, and while
// one holds the file (without sharing delete) it can be neither replaced nor renamed. Such holds are
// short: the move is tried again for about two seconds in all. Saves run on the blocking pool (or at
// start), so the waits never stall an I/O thread.
bool heldByAnotherProgram(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A file marked read-only (by the user, a sync or backup tool, a copy restored from a CD) refuses to be
// replaced with ACCESS_DENIED, as a held one does, every time. Only the agent's own data files are ever
// replaced: the mark on the file is cleared, as a rename on Linux ignores the file's mode. The folder is
// left alone (Windows does not stop writes into a folder marked read-only).
bool clearedReadOnlyMark(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  attributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
  return ::SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
  constexpr DWORD kWaitsMs[] = {10, 20, 40, 80, 160, 320, 500, 500, 500};
  bool replacing = flags & MOVEFILE_REPLACE_EXISTING;
  for (DWORD wait : kWaitsMs) {
    if (::MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    DWORD error = ::GetLastError();
    if (replacing && error == ERROR_ACCESS_DENIED && clearedReadOnlyMark(to)) continue;
    if (!heldByAnotherProgram(error)) return false;
    ::Sleep(wait);
  }
  return ::MoveFileExW(from.c_str(), to.c_str(), flags);
}

}  // namespace

Result<std::string> userConfigDir() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = ::GetEnvironmentVariableW(L"AppData", buffer, DWORD(std::size(buffer)));
  if (n == 0 || n >= std::size(buffer)) return Error{"%AppData% is not defined"};
  return win::toUtf8(std::wstring_view(buffer, n));
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && !isSeparator(out.back())) out += '\\';
  out += b;
  return out;
}

// The folders inherit the access rules of the folder they are made in; under %AppData% only the
// user (and the administrators) can read them, which is what the owner-only mode gives on Linux.
Status makeDirs(const std::string& path) {
  if (path.empty()) return Error{"mkdir: empty path"};
  for (std::size_t pos = firstCreatable(path); pos <= path.size(); ++pos) {
    if (pos != path.size() && !isSeparator(path[pos])) continue;
    if (pos == 0 || isSeparator(path[pos - 1])) continue;
    std::string part = path.substr(0, pos);
    if (!::CreateDirectoryW(toWide(part).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return sysError("mkdir", part);
  }
  DWORD attributes = ::GetFileAttributesW(toWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return sysError("stat", path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error{"mkdir " + path + ": not a directory"};
  return ok();
}

Result<std::string> readFile(const std::string& path) {
  // Sharing everything lets a save replace the file while it is being read, as on Linux.
  Handle file(::CreateFileW(toWide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return sysError("open", path);
  std::string out;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return sysError("read", path);
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

bool fileExists(const std::string& path) {
  return ::GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  std::string tmp;
  Status st;
  {
    Handle file = createTemporary(path, tmp);
    if (!file) return sysError("open", tmp);
    st = writeAll(file.get(), bytes);
    if (st.ok() && !::FlushFileBuffers(file.get())) st = sysError("flush", tmp);
  }
  std::wstring wideTmp = toWide(tmp);
  // MOVEFILE_WRITE_THROUGH: Microsoft documents only that the call does not return until the file is
  // actually moved on the disk (the flush it spells out is that of a move done as a copy and a delete).
  // For a rename within one volume that is the change of names, not the file's data written before:
  // FlushFileBuffers above is what puts those on the disk. The flag does nothing with
  // MOVEFILE_DELAY_UNTIL_REBOOT, which is not used here.
  if (st.ok() && !moveFile(wideTmp, toWide(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    st = sysError("rename", path);
  if (!st.ok()) ::DeleteFileW(wideTmp.c_str());
  return st;
}

Result<std::vector<std::string>> listFolder(const std::string& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(toWide(joinPath(path, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return sysError("list", path);
  std::vector<std::string> names;
  do {
    std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") names.push_back(win::toUtf8(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

Status removeFile(const std::string& path) {
  if (!::DeleteFileW(toWide(path).c_str())) return sysError("delete", path);
  return ok();
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (!moveFile(toWide(from), toWide(to), MOVEFILE_WRITE_THROUGH)) return sysError("rename", from);
  return ok();
}

}  // namespace qf::platform
