#pragma once
// The order in which Windows ends the supervisor and its agent at logoff and shutdown.
#include <string>

namespace qf::platform::win {

// Asks Windows to end this process after every program at the default level, the agent among them,
// and says in a line for the log the level now in force, read back from the system.
std::string endAfterTheAgent();

}  // namespace qf::platform::win
