#pragma once
// What the benchmarks share: the simulated oscilloscope on loopback, the process's peak
// memory, and the plain receive loop (one screen query on a bare socket, the reply
// received into a preallocated buffer), the practical limit of the socket path that the
// benchmarks put beside the real client so both see the same load.

#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::bench {

// One simulator for the whole run, on a free port.
inline test::ScopeSimulator& simulator()
{
    static test::ScopeSimulator sim;
    return sim;
}

inline long peakRssKiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Peak resident memory once the simulator and its screen exist, before any read.
inline long startRssKiB()
{
    static const long kib = (simulator(), test::ScopeSimulator::screen(), peakRssKiB());
    return kib;
}

inline constexpr std::string_view kPlainQuery = ":display:data? \n";

// "#", the digit count, the length digits, the data, the LF.
inline std::size_t plainReplySize(std::size_t block) { return 2 + std::to_string(block).size() + block + 1; }

// Benchmark body: connects to 127.0.0.1:port and reads the block of `block` data bytes
// once per iteration.
inline void plainReceiveLoop(benchmark::State& state, std::uint16_t port, std::size_t block)
{
    const std::size_t total = plainReplySize(block);
    std::vector<char> buffer(total);
    const int fd = vorn::test::connectRaw(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    for (auto _ : state) {
        if (::send(fd, kPlainQuery.data(), kPlainQuery.size(), 0) != static_cast<ssize_t>(kPlainQuery.size())) {
            state.SkipWithError("send failed");
            break;
        }
        std::size_t got = 0;
        while (got < total) {
            const ssize_t n = ::recv(fd, buffer.data() + got, total - got, 0);
            if (n <= 0) {
                state.SkipWithError("receive failed");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}

} // namespace vorn::bench
