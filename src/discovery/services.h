#pragma once
// Which well-known TCP services accept a connection on one host.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/ipv4.h"

namespace qf {

struct Service {
  int Port;
  std::string_view Name;
};

// In the order the probes start; names are not unique, ports are.
inline constexpr Service serviceTable[] = {
    {53, "DNS"},      {80, "HTTP"},   {443, "HTTPS"},     {445, "SMB"},         {22, "SSH"},
    {139, "NetBIOS"}, {554, "RTSP"},  {631, "IPP"},       {9100, "Impression"}, {1883, "MQTT"},
    {8008, "Cast"},   {8009, "Cast"}, {8080, "HTTP-alt"}, {8443, "HTTPS-alt"},  {3389, "RDP"},
};

inline constexpr std::chrono::milliseconds kServiceConnectLimit{220};

// "Name:port" of every service that accepted a plain TCP connection (closed at once, nothing sent),
// sorted by byte order. All probes run at once, each for at most `limit`; cancelling ends the ones
// still running, which then count as closed. Never fails.
boost::asio::awaitable<std::vector<std::string>> scanServices(
    CancelPtr cancel, Ipv4 ip, std::span<const Service> table = serviceTable,
    std::chrono::milliseconds limit = kServiceConnectLimit);

}  // namespace qf
