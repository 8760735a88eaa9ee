// The search's wall time and packet count, run inside tests/support/netbench.sh with 1, 4
// or 16 instruments on the bench (see docs/building.md, Performance):
//
//   sudo tests/support/netbench.sh run --instruments 16 [--slow-vxi11 4000]
//       --sim build/default/tests/support/vorn-scope-sim -- build/default/bench/discovery_bench [searches]
//
// Each search has the default limit; prints the median and range of the wall times, the
// datagrams sent per search and the instruments found (every search must find them all).
// A search takes half its limit for the answers and ends once every instrument's identity
// is known, about 0.75 s of 1.5 s; --slow-vxi11 shows that an instrument whose raw port has
// answered does not wait for its slow VXI-11. One that never answers holds it to the limit.

#include "discovery/search.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int searches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> seconds;
    std::size_t packets = 0;
    std::size_t received = 0;
    std::size_t leastFound = static_cast<std::size_t>(-1);
    std::size_t identified = static_cast<std::size_t>(-1);
    for (int i = 0; i < searches; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto searched = vorn::discovery::search();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!searched) {
            std::fprintf(stderr, "discovery_bench: the search failed: %s\n", searched.detail.c_str());
            return 1;
        }
        packets = searched.value.packetsSent;
        received = searched.value.packetsReceived;
        leastFound = std::min(leastFound, searched.value.found.size());
        identified = std::min<std::size_t>(
            identified, std::count_if(searched.value.found.begin(), searched.value.found.end(),
                                      [](const vorn::discovery::Found& f) { return f.identity.has_value(); }));
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("searches %d: wall median %.3f s (%.3f - %.3f), %zu datagrams sent and %zu received per search, "
                "found %zu (%zu identified) in the worst search\n",
                searches, seconds[seconds.size() / 2], seconds.front(), seconds.back(), packets, received, leastFound,
                identified);
    return 0;
}
