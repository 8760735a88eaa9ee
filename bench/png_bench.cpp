// PNG files of the screen: the encoding alone (the BMP read into pixels, then libpng) for the
// simulated oscilloscope's 1920 x 1080 24-bit screen and for seeded noise of the same size
// and depth, with the file sizes as counters; and the whole capture over loopback to the
// in-process simulator, saved as BMP beside saved as PNG, and of a screen sent as a PNG:
// kept as it came (its texts put in), or inverted and made a BMP for the clipboard.

#include "core/image/bmpimage.h"
#include "core/capture/capture.h"
#include "core/image/pngencode.h"
#include "loopback.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using vorn::test::ScopeSimulator;

// The screen's headers with random pixels after them: the worst case for compression.
const std::string& noise()
{
    static const std::string bmp = [] {
        std::string s = ScopeSimulator::screen();
        std::mt19937 random(20260304);
        for (std::size_t i = 54; i < s.size(); ++i)
            s[i] = static_cast<char>(random());
        return s;
    }();
    return bmp;
}

void encode(benchmark::State& state, const std::string& bmp)
{
    std::size_t size = 0;
    for (auto _ : state) {
        const auto pixels = vorn::image::readBmp(bmp);
        const auto png = pixels ? vorn::image::encodePng(pixels.value) : vorn::Result<std::string>{};
        if (!png || png.value.empty()) {
            state.SkipWithError("cannot encode");
            return;
        }
        size = png.value.size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bmp.size()));
    state.counters["bmp_bytes"] = static_cast<double>(bmp.size());
    state.counters["png_bytes"] = static_cast<double>(size);
}

void BM_EncodeScreen(benchmark::State& state) { encode(state, ScopeSimulator::screen()); }
void BM_EncodeNoise(benchmark::State& state) { encode(state, noise()); }

// The window's capture on an open link: fetch, invert, encode when asked, save (one custom
// name, so that the runs replace one file).
void capture(benchmark::State& state, vorn::capture::ImageFormat format, const char* query = ":display:data?",
             bool invert = true, bool clipboard = false)
{
    vorn::link::Scpiclient client;
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{vorn::test::loopbackAt(vorn::bench::simulator().port())});
    if (!client.open(0)) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    const vorn::test::TempDir dir;
    const vorn::capture::Request request{.invert = invert,
                                         .customName = "png-bench",
                                         .folder = dir.path(),
                                         .format = format,
                                         .query = query,
                                         .clipboard = clipboard};
    for (auto _ : state) {
        if (!vorn::capture::takeScreenshot(client, request)) {
            state.SkipWithError("capture failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ScopeSimulator::screen().size()));
}

void BM_CaptureBmp(benchmark::State& state) { capture(state, vorn::capture::ImageFormat::Bmp); }
void BM_CapturePng(benchmark::State& state) { capture(state, vorn::capture::ImageFormat::Png); }
void BM_CapturePngReply(benchmark::State& state)
{
    capture(state, vorn::capture::ImageFormat::Bmp, ":display:data? png", false);
}
void BM_CapturePngReplyInvertedForClipboard(benchmark::State& state)
{
    capture(state, vorn::capture::ImageFormat::Bmp, ":display:data? png", true, true);
}

BENCHMARK(BM_EncodeScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CapturePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CapturePngReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CapturePngReplyInvertedForClipboard)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
