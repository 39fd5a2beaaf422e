// The path from a process's number to its account on real processes: the test program's own and a child
// it starts (tests/windows/child_tool.cpp, built beside it). Under Wine every process of a prefix has
// the same user, and the tables give no owner, so this is where that path runs on real processes.
#if defined(_WIN32)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/tcp_owners.h"

namespace qf::platform::win {
namespace {

// A child of the test's own account that waits a minute unless ended.
class WaitingChild {
 public:
  WaitingChild() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring program = self.substr(0, self.find_last_of(L'\\')) + L"\\qf_child.exe";
    std::wstring line = L"\"" + program + L"\" mark NUL";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &si, &info_);
  }
  ~WaitingChild() {
    if (!started_) return;
    ::TerminateProcess(info_.hProcess, 0);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD pid() const { return info_.dwProcessId; }
  // Ends it and lets go of it: its number is then free for the system to give again.
  void endAndRelease() {
    ::TerminateProcess(info_.hProcess, 0);
    ::WaitForSingleObject(info_.hProcess, 10000);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
    started_ = false;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

TEST(WindowsProcessAccount, TheAgentsOwnAndItsChildAreItsAccount) {
  EXPECT_EQ(openProcess(::GetCurrentProcessId(), kQueryLimitedRight).account, ProcessAccount::same);
  WaitingChild child;
  ASSERT_TRUE(child.started()) << ::GetLastError();
  OpenedProcess opened = openProcess(child.pid(), kQueryLimitedRight);
  EXPECT_EQ(opened.account, ProcessAccount::same);
  EXPECT_NE(opened.hold, nullptr);
}

// The hold keeps the process open: ended, it is still the one its number names until it is let go.
TEST(WindowsProcessAccount, AnEndedProcessIsGoneOnceNothingHoldsIt) {
  WaitingChild child;
  ASSERT_TRUE(child.started()) << ::GetLastError();
  DWORD pid = child.pid();
  OpenedProcess opened = openProcess(pid, kQueryLimitedRight);
  ASSERT_EQ(opened.account, ProcessAccount::same);
  child.endAndRelease();
  // Longer than Wine takes to let go of an ended process that nothing holds.
  ProcessAccount held = ProcessAccount::same;
  for (int i = 0; i < 15 && (held = openProcess(pid, kQueryLimitedRight).account) == ProcessAccount::same;
       ++i)
    ::Sleep(100);
  EXPECT_EQ(held, ProcessAccount::same);
  opened.hold.reset();
  // Wine lets go of an ended process a moment after its last handle is closed.
  ProcessAccount after = ProcessAccount::same;
  for (int i = 0; i < 50 && (after = openProcess(pid, kQueryLimitedRight).account) != ProcessAccount::gone;
       ++i)
    ::Sleep(100);
  EXPECT_EQ(after, ProcessAccount::gone);
}

}  // namespace
}  // namespace qf::platform::win
#endif
