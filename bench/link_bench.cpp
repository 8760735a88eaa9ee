// Throughput and memory of a screen read: vorn::link::Scpiclient::run against the simulated
// oscilloscope over loopback, next to a plain receive loop into a preallocated buffer
// (the practical limit of the same socket path).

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

// The client first, so that its peak is not hidden by the plain loop's buffer.
BENCHMARK(BM_ScpiclientScreenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReceiveLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
