#pragma once
// 127.0.0.1 at a port, as the tests' simulators listen.

#include "core/link/net/endpoint.h"

#include <cstdint>

namespace vorn::test {

inline vorn::link::net::TcpEndpoint loopbackAt(std::uint16_t port) { return {{127, 0, 0, 1}, port}; }

} // namespace vorn::test
