#pragma once
// What each platform gives the one pingOnce (ping.cpp): an echo through the system's own interface, and
// the arguments of its ping program for the fallback.
#include <array>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/result.h"

namespace qf::platform {

struct EchoAttempt {
  bool interfaceOpened = false;  // false: the system refused its echo interface (any more); the command
                                 // stands in
  Status status;
};

// One echo request to target and at most the ping wait for its reply, on the caller's strand.
boost::asio::awaitable<EchoAttempt> echoOnce(CancelPtr cancel, std::array<std::uint8_t, 4> target);

// The system ping program's arguments for one request to ip with a 350 ms wait for its reply.
std::vector<std::string> pingArguments(const std::string& ip);

}  // namespace qf::platform
