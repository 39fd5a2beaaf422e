#include "platform/windows/supervisor/shutdown_order.h"

#include <windows.h>

#include <cstdio>

namespace qf::platform::win {

namespace {

// Windows ends processes from the highest level down; programs start at 0x280, and 0x100 is the lowest
// an application may ask for. The agent keeps the default: it hears the end of the session and saves
// before the supervisor ends, whose job ends the agent with it.
constexpr DWORD kSupervisorShutdownLevel = 0x100;
constexpr DWORD kAgentShutdownLevel = 0x280;

std::string levelText(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

std::string endAfterTheAgent() {
  std::string line;
  if (!::SetProcessShutdownParameters(kSupervisorShutdownLevel, 0))
    line = "could not ask to be ended after the agent at logoff (error " + std::to_string(::GetLastError()) +
           "); ";
  DWORD level = 0, flags = 0;
  if (!::GetProcessShutdownParameters(&level, &flags)) return line + "shutdown level unknown";
  return line + "shutdown level " + levelText(level) + " (the agent keeps " + levelText(kAgentShutdownLevel) +
         "; Windows ends the higher level first)";
}

}  // namespace qf::platform::win
