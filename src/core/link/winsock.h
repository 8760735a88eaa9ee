#pragma once
// Windows: Winsock must be started once per process before any socket call. True once it
// has been (the first call starts it); every socket of ours, and the tests', asks here.

namespace vorn::link::net {

bool winsockReady();

} // namespace vorn::link::net
