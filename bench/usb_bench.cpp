// The screen block over the real USB path (libusb against an emulated instrument of each
// family and a USBTMC one on a umockdev testbed), then pyvisa-py's USBTMC reading of the
// same instrument, and the fixed cost of one vorn-scpi call over USB, to set beside
// link_bench's TCP figures. Runs itself under umockdev-wrapper; --no-pyvisa leaves
// pyvisa-py out.
//
// The emulator answers through umockdev's socket from another thread, so the figures
// tell the link's own cost over a slow bus, not a real instrument's speed.

#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/link/resource.h"
#include "screen_read.h"
#include "support/scope_simulator.h"
#include "support/usb_emulator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using vorn::test::ScopeSimulator;
using vorn::test::UsbEmulator;
using vorn::test::UsbFamily;

UsbEmulator& emulator()
{
    static UsbEmulator emu;
    static const bool plugged = [] {
        emu.add(UsbFamily::Qex, "QEX bench");
        emu.add(UsbFamily::Wyl, "WYL bench");
        emu.add(UsbFamily::Usbtmc, "TMC bench", {}, "B1");
        return true;
    }();
    (void)plugged;
    return emu;
}

// index 0: the first family (bulk, 512-byte packets); 1: the second (interrupt, 64).
void BM_UsbScreenRead(benchmark::State& state)
{
    emulator();
    vorn::link::Scpiclient client;
    client.reset(vorn::link::PORT::USB, vorn::link::usb::Matchers{vorn::link::MatchHwId(vorn::link::QEX_HWID),
                                                                  vorn::link::MatchHwId(vorn::link::WYL_HWID)});
    if (!client.open(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the emulated instrument");
        return;
    }
    vorn::bench::screenReadLoop(state, client);
}

constexpr const char* kTmcResource = "USB0::0xFEED::0x5C0E::B1::INSTR";

// The USBTMC instrument (bulk, 512-byte packets, as the first family), its messages and all.
void BM_UsbtmcScreenRead(benchmark::State& state)
{
    emulator();
    vorn::link::Scpiclient client;
    if (!vorn::link::connect(client, vorn::link::linkOf(vorn::link::parseResource(kTmcResource).value))) {
        state.SkipWithError("cannot open the emulated USBTMC instrument");
        return;
    }
    vorn::bench::screenReadLoop(state, client);
}

// A whole `vorn-scpi --usb 0 '*IDN?'`: start, bus scan, open, query, close with its drain.
void BM_UsbCliIdentity(benchmark::State& state)
{
    emulator();
    const std::string cmd = std::string("'") + VORN_SCPI_EXE + "' --usb 0 '*IDN?' >/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("vorn-scpi failed");
            return;
        }
    }
}

BENCHMARK(BM_UsbScreenRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsbtmcScreenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsbCliIdentity)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    vorn::test::reexecUnderUmockdev(argv);
    bool pyvisa = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-pyvisa") == 0)
            pyvisa = false;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!pyvisa)
        return 0;
    emulator();
    const std::string cmd = std::string("/usr/bin/python3 -B '") + VORN_PYVISA_SCREEN + "' " + kTmcResource + " 5";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
