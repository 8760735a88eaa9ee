// The capture pipeline for the simulated oscilloscope's 6,220,854-byte screen over
// loopback: fetch on an open client, invert, save. Beside it the plain receive loop
// (the limit of the socket path) and each piece on its own, so the figures show where
// the time goes. Run with --benchmark_enable_random_interleaving=true so the pipeline
// and the plain loop see the same load.

#include "core/capture/capture.h"
#include "core/image/convert.h"
#include "core/link/connection.h"
#include "core/files/savefile.h"
#include "loopback.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using vorn::bench::peakRssKiB;
using vorn::bench::simulator;
using vorn::bench::startRssKiB;
using vorn::test::ScopeSimulator;

// One custom name for every save, so repeated runs replace the file instead of filling the disk.
const vorn::files::FileName kFileName{"capture-bench.bmp", true};

QTemporaryDir& saveDir()
{
    static QTemporaryDir dir;
    return dir;
}

std::int64_t blockBytes() { return static_cast<std::int64_t>(ScopeSimulator::screen().size()); }

bool openClient(vorn::link::Scpiclient& client, benchmark::State& state)
{
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{vorn::test::loopbackAt(simulator().port())});
    if (client.open(0))
        return true;
    state.SkipWithError("cannot connect to the simulator");
    return false;
}

bool saveDirReady(benchmark::State& state)
{
    if (saveDir().isValid())
        return true;
    state.SkipWithError("cannot make a temporary directory");
    return false;
}

// One screen query; nothing (and the benchmark stopped) unless the whole screen arrived.
std::optional<std::string> fetchScreen(vorn::link::Scpiclient& client, benchmark::State& state)
{
    auto [ok, data] = vorn::capture::fetch(client);
    if (!ok || data.size() != ScopeSimulator::screen().size()) {
        state.SkipWithError("screen read failed");
        return std::nullopt;
    }
    return std::move(data);
}

void BM_CapturePipeline(benchmark::State& state)
{
    const long start = startRssKiB();
    vorn::link::Scpiclient client;
    if (!openClient(client, state) || !saveDirReady(state))
        return;
    for (auto _ : state) {
        auto data = fetchScreen(client, state);
        if (!data)
            return;
        *data = vorn::image::invertColors(std::move(*data));
        if (!vorn::files::saveScreenshot(std::filesystem::path(saveDir().path().toStdU16String()), kFileName, *data)
                 .ok()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * blockBytes());
    // Only meaningful when this benchmark runs alone (--benchmark_filter=CapturePipeline).
    state.counters["peak_growth_x_block"] =
        static_cast<double>(peakRssKiB() - start) * 1024.0 / static_cast<double>(blockBytes());
}

// The pipeline without the disk: what the link (and the inversion, when asked) cost.
void fetchLoop(benchmark::State& state, bool invert)
{
    vorn::link::Scpiclient client;
    if (!openClient(client, state))
        return;
    for (auto _ : state) {
        auto data = fetchScreen(client, state);
        if (!data)
            return;
        if (invert)
            *data = vorn::image::invertColors(std::move(*data));
        benchmark::DoNotOptimize(data->data());
    }
    state.SetBytesProcessed(state.iterations() * blockBytes());
}

void BM_FetchAndInvert(benchmark::State& state) { fetchLoop(state, true); }

void BM_FetchOnly(benchmark::State& state) { fetchLoop(state, false); }

void BM_PlainReceiveLoop(benchmark::State& state)
{
    vorn::bench::plainReceiveLoop(state, simulator().port(), ScopeSimulator::screen().size());
}

// The buffer moves in and out each time, as in the pipeline: no copy is timed.
void BM_InvertOnly(benchmark::State& state)
{
    std::string data = ScopeSimulator::screen();
    for (auto _ : state) {
        data = vorn::image::invertColors(std::move(data));
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * blockBytes());
}

void BM_SaveOnly(benchmark::State& state)
{
    if (!saveDirReady(state))
        return;
    const std::string& data = ScopeSimulator::screen();
    for (auto _ : state) {
        if (!vorn::files::saveScreenshot(std::filesystem::path(saveDir().path().toStdU16String()), kFileName, data)
                 .ok()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * blockBytes());
}

// Not part of the pipeline: the same bytes written with a plain QFile into a new file (no
// temporary file, no flush to the disk), to show what the safe save costs on top. The old
// file is removed first: truncating it would make ext4 start writing it back.
void BM_PlainFileWrite(benchmark::State& state)
{
    if (!saveDirReady(state))
        return;
    const std::string& data = ScopeSimulator::screen();
    const QString path = saveDir().filePath(QStringLiteral("plain-write.bmp"));
    for (auto _ : state) {
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size())) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * blockBytes());
}

// The pipeline first, so that its peak is not hidden by the other buffers.
BENCHMARK(BM_CapturePipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReceiveLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAndInvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
