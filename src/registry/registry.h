#pragma once
// Reading the registry for the device list.
#include <vector>

#include "agent/agent.h"

namespace qf {

// A copy of every record, the most recently seen first ("lastSeen" compared as text, never seen last).
// Records seen at the same second come in no fixed order.
std::vector<PersistedDevice> devicesByLastSeen(const Agent& agent);

}  // namespace qf
