// vorn-scope-sim: the simulated oscilloscope as a program, for trying the window and the
// command-line client without an instrument. Serves until SIGINT or SIGTERM.

#include "support/hislip_server.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"
#include "support/vxi11_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    long port = 5025;
    long vxi11 = -1;  // no VXI-11 unless given
    long hislip = -1; // no HiSLIP unless given
    bool raw = true;
    std::optional<std::string> address; // loopback unless given
    vorn::test::ScopeBehaviour behaviour;
    vorn::test::Vxi11Behaviour vxi11Behaviour;
    bool refuse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        char* end = nullptr;
        if (arg == "--port" && i + 1 < argc && (port = std::strtol(argv[++i], &end, 10), *end == '\0') && port >= 0
            && port <= 65535)
            continue;
        if (arg == "--vxi11" && i + 1 < argc && (vxi11 = std::strtol(argv[++i], &end, 10), *end == '\0') && vxi11 >= 0
            && vxi11 <= 65535)
            continue;
        if (arg == "--hislip" && i + 1 < argc && (hislip = std::strtol(argv[++i], &end, 10), *end == '\0')
            && hislip >= 0 && hislip <= 65535)
            continue;
        long pause = -1;
        if (arg == "--vxi11-pause" && i + 1 < argc && (pause = std::strtol(argv[++i], &end, 10), *end == '\0')
            && pause >= 0) {
            vxi11Behaviour.pause = std::chrono::milliseconds(pause);
            continue;
        }
        if (arg == "--no-raw") {
            raw = false;
            continue;
        }
        // As an instrument on a network (the bench of tests/support/netbench.sh).
        if (arg == "--listen" && i + 1 < argc) {
            address = argv[++i];
            continue;
        }
        if (arg == "--kind" && i + 1 < argc) {
            const auto kind = vorn::test::simKindNamed(argv[++i]);
            if (!kind) {
                std::fprintf(stderr, "vorn-scope-sim: --kind takes %s\n", vorn::test::kSimKindNames);
                return 2;
            }
            behaviour.kind = std::make_shared<vorn::test::KindInstrument>(*kind);
            continue;
        }
        if (arg == "--idn" && i + 1 < argc) {
            behaviour.identity = argv[++i];
            continue;
        }
        // Faults for tests of other builds of the client (the Windows one under Wine).
        if (arg == "--silent") {
            behaviour.silent = true;
            continue;
        }
        if (arg == "--reply" && i + 1 < argc) {
            behaviour.reply = argv[++i];
            continue;
        }
        if (arg == "--slow") { // about 2 MB/s: the screen takes three seconds, as on a slow link
            behaviour.chunkSize = 64 * 1024;
            behaviour.pause = std::chrono::milliseconds(30);
            continue;
        }
        if (arg == "--refuse") {
            refuse = true;
            continue;
        }
        std::fprintf(stderr,
                     "usage: vorn-scope-sim [--listen ADDRESS] [--port N]\n"
                     "                      [--vxi11 N [--vxi11-pause MS]] [--hislip N] [--no-raw]\n"
                     "                      [--idn TEXT]\n"
                     "                      [--kind NAME] [--slow] [--silent | --reply BYTES] | --refuse\n"
                     "  listens on 127.0.0.1 and ::1, port 5025 by default (0: any free port);\n"
                     "  --listen listens on that IPv4 address alone instead (0.0.0.0: every one);\n"
                     "  --vxi11 also serves VXI-11 (ONC RPC, with a portmapper's GETPORT) on port N\n"
                     "    of 127.0.0.1 or the --listen address (0: any free port);\n"
                     "  --hislip also serves HiSLIP (IVI-6.1, sub-address hislip0) on port N of\n"
                     "    127.0.0.1 or the --listen address (0: any free port);\n"
                     "  --no-raw with --vxi11 or --hislip: no raw SCPI port at all;\n"
                     "  --vxi11-pause holds every VXI-11 read reply back MS milliseconds;\n"
                     "  --idn answers *IDN? with TEXT;\n"
                     "  --kind answers as an instrument of that kind: %s;\n"
                     "  --slow sends raw SCPI replies at about 2 MB/s;\n"
                     "  --silent answers nothing, --reply answers every query with BYTES;\n"
                     "  --refuse holds a free port without listening, so connections are refused\n",
                     vorn::test::kSimKindNames);
        return 2;
    }
    if (!raw && vxi11 < 0 && hislip < 0) {
        std::fprintf(stderr, "vorn-scope-sim: --no-raw needs --vxi11 or --hislip\n");
        return 2;
    }

    // Block the stop signals before the server threads start so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        int sig = 0;
        if (refuse) {
            const vorn::test::RefusingTcpPort held;
            std::printf("vorn-scope-sim refusing on 127.0.0.1:%u\n", static_cast<unsigned>(held.port()));
            std::fflush(stdout);
            sigwait(&stopSignals, &sig);
            return 0;
        }
        using vorn::test::ScopeSimulator;
        using vorn::test::Vxi11Server;
        const std::string where = address.value_or("127.0.0.1");
        std::unique_ptr<ScopeSimulator> sim;
        if (raw) {
            const auto at = static_cast<std::uint16_t>(port);
            sim = address ? std::make_unique<ScopeSimulator>(*address, at, behaviour)
                          : std::make_unique<ScopeSimulator>(at, behaviour);
            std::printf("vorn-scope-sim listening on %s:%u%s\n", where.c_str(), static_cast<unsigned>(sim->port()),
                        sim->listensOnIpv6() ? (" and [::1]:" + std::to_string(sim->port())).c_str() : "");
        }
        std::unique_ptr<Vxi11Server> rpc;
        if (vxi11 >= 0) {
            rpc = std::make_unique<Vxi11Server>(where, static_cast<std::uint16_t>(vxi11), vxi11Behaviour, behaviour);
            std::printf("vorn-scope-sim VXI-11 on %s:%u\n", where.c_str(), static_cast<unsigned>(rpc->port()));
        }
        std::unique_ptr<vorn::test::HislipServer> hs;
        if (hislip >= 0) {
            hs = std::make_unique<vorn::test::HislipServer>(where, static_cast<std::uint16_t>(hislip),
                                                            vorn::test::HislipBehaviour{}, behaviour);
            std::printf("vorn-scope-sim HiSLIP on %s:%u\n", where.c_str(), static_cast<unsigned>(hs->port()));
        }
        std::fflush(stdout);
        sigwait(&stopSignals, &sig);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn-scope-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
