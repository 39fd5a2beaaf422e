#include "supervisor/restart_policy.h"

#include <algorithm>

namespace qf::supervisor {

Millis Backoff::afterRun(Millis ranFor) {
  if (ranFor >= policy_.stableRun) next_ = policy_.firstDelay;
  Millis delay = std::min(next_, policy_.maxDelay);
  next_ = std::min(delay * 2, policy_.maxDelay);
  return delay;
}

}  // namespace qf::supervisor
