#pragma once
// How the supervisor asks the agent of its session to end: a named event that the agent watches.
// "Local\": one per logon session, as the supervisor is. An event rather than a window message: it needs
// no window to be found by name, works whether or not the agent's hidden window could be made, and
// reaches only this session's agent.
namespace qf::platform::win {

inline constexpr const wchar_t* kAgentEndEvent = L"Local\\Quillfen.NetworkAgent.End";

}  // namespace qf::platform::win
