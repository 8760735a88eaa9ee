// The screen over VXI-11 against the same screen over the raw socket of the same simulated
// instrument, in one process, reads alternated; run inside tests/support/netbench.sh, whose
// instrument 1 serves both (bench/vxi11_bench.sh runs it beside pyvisa-py's reading):
//
//   vxi11_bench ADDRESS RAW_PORT [ROUNDS]
//
// Prints the median and range of each link's read time and their ratio.

#include "core/link/factory.h"
#include "core/link/net/hostport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    const char* name;
    vorn::link::Scpiclient client;
    std::vector<double> ms;
};

bool readOnce(Times& t, std::size_t& size)
{
    const auto start = Clock::now();
    const auto got =
        t.client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
    t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    size = got.value.size();
    return got.ok();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vxi11_bench ADDRESS RAW_PORT [ROUNDS]\n");
        return 2;
    }
    const auto host = vorn::link::net::parseHostPort(argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (!host) {
        std::fprintf(stderr, "vxi11_bench: %s is no address\n", argv[1]);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
    Times raw{"raw socket", vorn::link::Scpiclient(), {}};
    Times vxi11{"VXI-11", vorn::link::Scpiclient(), {}};
    vorn::link::net::TcpEndpoint portmapper = *host;
    portmapper.port = 111;
    if (!vorn::link::connect(raw.client, vorn::link::TcpLink{*host})
        || !vorn::link::connect(vxi11.client, vorn::link::Vxi11Link{portmapper})) {
        std::fprintf(stderr, "vxi11_bench: cannot open both links to %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < rounds; ++i)
        for (Times* t : {&raw, &vxi11}) {
            std::size_t size = 0;
            if (!readOnce(*t, size) || size != 6220854) {
                std::fprintf(stderr, "vxi11_bench: a read over %s failed (%zu bytes)\n", t->name, size);
                return 1;
            }
        }
    double medians[2];
    int n = 0;
    for (Times* t : {&raw, &vxi11}) {
        std::sort(t->ms.begin(), t->ms.end());
        medians[n++] = t->ms[t->ms.size() / 2];
        std::printf("%-11s median %.2f ms (%.2f - %.2f) over %d reads\n", t->name, t->ms[t->ms.size() / 2],
                    t->ms.front(), t->ms.back(), rounds);
    }
    std::printf("VXI-11 / raw socket: %.2f x\n", medians[1] / medians[0]);
    return 0;
}
