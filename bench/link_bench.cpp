// Throughput and memory of a screen read: vorn::link::Scpiclient::run against the simulated
// oscilloscope over loopback, next to a plain receive loop into a preallocated buffer
// (the practical limit of the same socket path); and the same image read bare (to its own
// end) beside the same bytes in a definite-length block.

#include "core/link/connection.h"
#include "loopback.h"
#include "screen_read.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <benchmark/benchmark.h>

namespace {

using vorn::bench::peakRssKiB;
using vorn::bench::simulator;
using vorn::bench::startRssKiB;
using vorn::test::ScopeSimulator;

void BM_ScpiclientScreenRead(benchmark::State& state)
{
    const long start = startRssKiB();
    const double block = static_cast<double>(ScopeSimulator::screen().size());
    vorn::link::Scpiclient client;
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{vorn::test::loopbackAt(simulator().port())});
    if (!client.open(0)) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    if (!vorn::bench::screenReadLoop(state, client))
        return;
    state.counters["peak_growth_x_block"] = static_cast<double>(peakRssKiB() - start) * 1024.0 / block;
}

void BM_PlainReceiveLoop(benchmark::State& state)
{
    vorn::bench::plainReceiveLoop(state, simulator().port(), ScopeSimulator::screen().size());
}

// Arg 0: the screen BMP, 1: its PNG; Arg 1: 0 in a block, 1 bare (what an instrument with no
// length header sends). The same bytes either way.
void BM_BareOrBlock(benchmark::State& state)
{
    const std::string& image = state.range(0) == 0 ? vorn::test::scopeScreenBmp() : vorn::test::scopeScreenPng();
    const bool bare = state.range(1) == 1;
    vorn::test::ScopeBehaviour b;
    b.reply = bare ? image : vorn::test::blockHeader(image.size()) + image + "\n";
    ScopeSimulator sim(0, b);
    vorn::link::Scpiclient client;
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{vorn::test::loopbackAt(sim.port())});
    if (!client.open(0)) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    for (auto _ : state) {
        auto [ok, data] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
        if (!ok || data.size() != image.size()) {
            state.SkipWithError("screen read failed");
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
    state.SetLabel(std::string(state.range(0) == 0 ? "BMP" : "PNG") + (bare ? " bare" : " in a block"));
}

// The client first, so that its peak is not hidden by the plain loop's buffer.
BENCHMARK(BM_ScpiclientScreenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReceiveLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareOrBlock)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
