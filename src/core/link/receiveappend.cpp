#include "core/link/receiveappend.h"

#include "core/link/net/socket.h"

#include <algorithm>

namespace vorn::link::detail {

Result<std::size_t> receiveAppend(std::string& into, std::size_t max, ReceiveFn receive, void* context)
{
    const std::size_t before = into.size();
    if (into.capacity() < before + max)
        into.reserve(std::max(before + max, 2 * into.capacity()));
    Result<std::size_t> got;
#ifdef __cpp_lib_string_resize_and_overwrite
    into.resize_and_overwrite(before + max, [&](char* data, std::size_t) {
        got = receive(context, data + before, max);
        return before + (got.ok() ? std::min(got.value, max) : 0);
    });
#else
    // A library without it: the room is zero-filled first.
    into.resize(before + max);
    got = receive(context, into.data() + before, max);
    into.resize(before + (got.ok() ? std::min(got.value, max) : 0));
#endif
    return got;
}

} // namespace vorn::link::detail

namespace vorn::link {

Status receiveFrom(net::Socket& socket, std::string& into, std::size_t max)
{
    const auto got = receiveAppend(into, max, [&](char* room, std::size_t n) { return socket.receive(room, n); });
    if (!got)
        return statusOf(got);
    return got.value == 0 ? Status(Failure::PeerClosed) : Status();
}

} // namespace vorn::link
