#pragma once
// A label answered "ok" whose save failed waits in memory for its background retry. When the system
// or the user ends the agent (a logoff, a shutdown, systemd's stop, the supervisor's stop), that label
// is saved first; with nothing behind, the end is what it always was.
#include <boost/asio/io_context.hpp>

#include "agent/agent.h"

namespace qf {

void saveWhatWaitsBeforeTheEnd(Agent& agent, boost::asio::io_context& io);

}  // namespace qf
