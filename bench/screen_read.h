#pragma once
// The timed loop of a screen read over an open client, shared by the link benchmarks of
// both transports.

#include "core/link/connection.h"
#include "support/scope_simulator.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace vorn::bench {

// One screen query and block read per iteration; false, with the benchmark marked
// failed, when a read fails or brings the wrong size.
inline bool screenReadLoop(benchmark::State& state, vorn::link::Scpiclient& client)
{
    const auto block = static_cast<std::int64_t>(test::ScopeSimulator::screen().size());
    for (auto _ : state) {
        auto [ok, data] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
        if (!ok || static_cast<std::int64_t>(data.size()) != block) {
            state.SkipWithError("screen read failed");
            return false;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * block);
    return true;
}

} // namespace vorn::bench
