#pragma once
#include <boost/asio/thread_pool.hpp>
#include <memory>

#include "discovery/sources.h"

namespace qf {

// The real network sources of this platform; blocking lookups run on `blocking`, which must outlive them.
std::shared_ptr<ScanSources> makeSystemSources(boost::asio::thread_pool& blocking);

}  // namespace qf
