#pragma once
// The supervisor's log: its own lines and the agent's standard output and error, in one file that
// stays small (it is moved aside to a ".old" file once it has grown past a limit).
#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

namespace qf::platform::win {

class LogFile {
 public:
  explicit LogFile(std::wstring path) : path_(std::move(path)) {}
  // Moves the file aside when it is larger than `limit` bytes, replacing an older one.
  void rotateIfLarger(ULONGLONG limit) const;
  // A handle that appends, for a child's standard output and error; empty when the file cannot be opened.
  Handle openForChild() const;
  // One line with the date and time in front, as the agent writes its own.
  void writeLine(const std::string& text) const;

 private:
  std::wstring path_;
};

// %LOCALAPPDATA%\Quillfen\NetworkAgent\agent.log, its folders made when missing; machine-local, beside
// none of the user's data. The empty text when the variable is not set.
std::wstring defaultLogPath();

}  // namespace qf::platform::win
