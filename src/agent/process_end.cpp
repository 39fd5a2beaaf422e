#include "agent/process_end.h"

#include "platform/process_end.h"

namespace qf {

void saveWhatWaitsBeforeTheEnd(Agent& agent, boost::asio::io_context& io) {
  platform::watchProcessEnd(io, [&agent] { agent.devices().saveDevicesIfBehind(); });
}

}  // namespace qf
