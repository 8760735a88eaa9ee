#pragma once
// Receiving straight into the end of a string. std::string::resize zero-fills the room
// that the system call then overwrites; for a block of megabytes read 32 KiB at a time
// that costs as much CPU as the receive itself. C++23's resize_and_overwrite leaves the
// room as it is, so the one file that uses it is compiled in C++23 mode where the
// compiler has it (see src/core/link/CMakeLists.txt).

#include "core/result.h"

#include <cstddef>
#include <string>
#include <type_traits>

namespace vorn::link {

namespace net {
class Socket;
}

namespace detail {
using ReceiveFn = Result<std::size_t> (*)(void* context, char* room, std::size_t max);
Result<std::size_t> receiveAppend(std::string& into, std::size_t max, ReceiveFn receive, void* context);
} // namespace detail

// Calls receive(room, max) -> Result<std::size_t> with room for max bytes at the end of
// `into` and keeps the count it reports; on failure nothing is appended. The capacity
// grows geometrically, so a long run of reads copies what came before only a few times.
template <typename Receive>
Result<std::size_t> receiveAppend(std::string& into, std::size_t max, Receive&& receive)
{
    using R = std::remove_reference_t<Receive>;
    return detail::receiveAppend(
        into, max,
        [](void* context, char* room, std::size_t n) -> Result<std::size_t> {
            return (*static_cast<R*>(context))(room, n);
        },
        &receive);
}

// One receive of at most max bytes from the socket appended to into, at least one: the
// peer's end of the stream is PeerClosed.
Status receiveFrom(net::Socket& socket, std::string& into, std::size_t max);

} // namespace vorn::link
