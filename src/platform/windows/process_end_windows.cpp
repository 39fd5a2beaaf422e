#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/process_end.h"
#include "platform/windows/end_request.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

using LastWord = std::shared_ptr<const std::function<void()>>;

// The window procedure has no place for a closure but the window's own; one watch per process.
LastWord sessionLastWord;

// WM_QUERYENDSESSION already: once the session ends, the process may be ended at any moment after
// WM_ENDSESSION returns, and a save that has to wait out another program's hold needs its time. A
// shutdown called off afterwards has cost a save and nothing else.
LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      (*sessionLastWord)();
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) (*sessionLastWord)();
      return 0;
    // Not closed but by the session's end: a program that asks every top-level window to close (some
    // installers and clean-up tools do) would otherwise leave the agent deaf to later session ends.
    case WM_CLOSE:
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// A console program that loads user32 no longer hears of logoff and shutdown through its console
// handler: Windows tells only top-level windows then (a message-only window hears no broadcast), so
// the agent keeps a hidden one. Null where none can be made (no desktop).
HWND makeSessionWindow() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = sessionWindowProc;
  type.hInstance = instance;
  type.lpszClassName = L"Quillfen.NetworkAgent.Session";
  if (!::RegisterClassExW(&type)) return nullptr;
  return ::CreateWindowExW(0, type.lpszClassName, L"Quillfen Network Agent", WS_OVERLAPPED, 0, 0, 0, 0,
                           nullptr, nullptr, instance, nullptr);
}

// Ctrl+C, Ctrl+Break and the closing of the console of an agent run by hand. The handler runs on a thread
// of its own; on a close Windows ends the process as soon as it returns, so the save is done first. It
// then passes the event on, and the system's handler ends the process as it did before. A second
// request while the first is being saved (a save stuck on a slow disk) is passed on at once.
std::atomic_flag consoleEndSaying;

BOOL WINAPI consoleEndHandler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (!consoleEndSaying.test_and_set()) (*sessionLastWord)();
  return FALSE;
}

// One thread serves the window and waits for the supervisor's request. The supervisor waits a few
// seconds for the agent to be gone before it closes the job, which ends the agent with status 1: once
// its last word is said, the agent ends itself the same way.
void watchSessionAndRequest(win::Handle request, LastWord lastWord) {
  HWND window = makeSessionWindow();
  HANDLE waited = request.get();
  DWORD count = waited ? 1 : 0;
  if (!window && !count) return;
  for (;;) {
    DWORD woken = ::MsgWaitForMultipleObjects(count, &waited, FALSE, INFINITE, QS_ALLINPUT);
    if (count && woken == WAIT_OBJECT_0) {
      (*lastWord)();
      ::TerminateProcess(::GetCurrentProcess(), 1);
    }
    if (woken == WAIT_FAILED) return;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
}

}  // namespace

void watchProcessEnd(boost::asio::io_context&, std::function<void()> lastWord) {
  auto said = std::make_shared<const std::function<void()>>(std::move(lastWord));
  sessionLastWord = said;
  ::SetConsoleCtrlHandler(consoleEndHandler, TRUE);
  win::Handle request(::CreateEventW(nullptr, FALSE, FALSE, win::kAgentEndEvent));
  std::thread(watchSessionAndRequest, std::move(request), said).detach();
}

}  // namespace qf::platform
