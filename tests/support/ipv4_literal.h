#pragma once
// Addresses written in tests as they read: "10.0.0.5"_ip, checked when the test is compiled.
#include <cstddef>

#include "core/ipv4.h"

namespace qf::test {

consteval Ipv4 operator""_ip(const char* text, std::size_t size) {
  auto address = Ipv4::parse({text, size});
  if (!address) throw "not an IPv4 address in dotted decimal";
  return *address;
}

}  // namespace qf::test
