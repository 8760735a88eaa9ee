// The screen over VXI-11 and over HiSLIP against the same screen over the raw socket of the
// same simulated instrument, in one process, reads alternated; run inside
// tests/support/netbench.sh, whose instrument 1 serves all three (bench/vxi11_bench.sh runs
// it beside pyvisa-py's reading):
//
//   vxi11_bench ADDRESS RAW_PORT [ROUNDS [HISLIP_PORT]]
//
// Prints the median and range of each link's read time and their ratios to the raw socket's.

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
        std::fprintf(stderr, "usage: vxi11_bench ADDRESS RAW_PORT [ROUNDS [HISLIP_PORT]]\n");
        return 2;
    }
    const auto host = vorn::link::net::parseHostPort(argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (!host) {
        std::fprintf(stderr, "vxi11_bench: %s is no address\n", argv[1]);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
    std::vector<Times> links;
    links.push_back({"raw socket", vorn::link::Scpiclient(), {}});
    links.push_back({"VXI-11", vorn::link::Scpiclient(), {}});
    vorn::link::net::TcpEndpoint portmapper = *host;
    portmapper.port = 111;
    bool opened = vorn::link::connect(links[0].client, vorn::link::TcpLink{*host})
                  && vorn::link::connect(links[1].client, vorn::link::Vxi11Link{portmapper});
    if (argc > 4) {
        vorn::link::net::TcpEndpoint hislip = *host;
        hislip.port = static_cast<std::uint16_t>(std::atoi(argv[4]));
        links.push_back({"HiSLIP", vorn::link::Scpiclient(), {}});
        opened = opened && vorn::link::connect(links[2].client, vorn::link::HislipLink{hislip});
    }
    if (!opened) {
        std::fprintf(stderr, "vxi11_bench: cannot open every link to %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < rounds; ++i)
        for (Times& t : links) {
            std::size_t size = 0;
            if (!readOnce(t, size) || size != 6220854) {
                std::fprintf(stderr, "vxi11_bench: a read over %s failed (%zu bytes)\n", t.name, size);
                return 1;
            }
        }
    std::vector<double> medians;
    for (Times& t : links) {
        std::sort(t.ms.begin(), t.ms.end());
        medians.push_back(t.ms[t.ms.size() / 2]);
        std::printf("%-11s median %.2f ms (%.2f - %.2f) over %d reads\n", t.name, medians.back(), t.ms.front(),
                    t.ms.back(), rounds);
    }
    for (std::size_t i = 1; i < links.size(); ++i)
        std::printf("%s / raw socket: %.2f x\n", links[i].name, medians[i] / medians[0]);
    return 0;
}
