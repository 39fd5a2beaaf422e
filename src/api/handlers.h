#pragma once
// The agent's HTTP handlers. Each answers one route of api/routes.cpp, whose router has already
// refused every method but the route's own, and works on the Agent only through its operations.
#include <boost/asio/awaitable.hpp>

#include "agent/agent.h"
#include "http/http_types.h"

namespace qf::api {

// "/" and every path no other route matches: the local page, or 404.
boost::asio::awaitable<void> localUI(Agent& agent, Request& r, Reply& w);
// GET /api/status
boost::asio::awaitable<void> status(Agent& agent, Request& r, Reply& w);
// POST /api/scan
boost::asio::awaitable<void> scan(Agent& agent, Request& r, Reply& w);
// GET /api/devices
boost::asio::awaitable<void> devicesAPI(Agent& agent, Request& r, Reply& w);
// POST /api/device/label
boost::asio::awaitable<void> labelDevice(Agent& agent, Request& r, Reply& w);
// POST /api/vendors/update
boost::asio::awaitable<void> updateVendors(Agent& agent, Request& r, Reply& w);

}  // namespace qf::api
