#pragma once
#include <memory>

#include "core/blocking_pool.h"
#include "discovery/sources.h"

namespace qf {

// The real network sources of this platform; blocking lookups run on `blocking`, which must outlive them.
std::shared_ptr<ScanSources> makeSystemSources(BlockingPool& blocking);

}  // namespace qf
