// Photo editing on a 12 MP photo: one brightness step (cold: nothing remembered; warm: every colour already
// computed) and a quarter turn against a plain copy of the same pixels. bench/peers-edit.sh puts the
// brightness step beside ImageMagick's -modulate 110 (HSB).
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_photos.h"
#include "edit/brightness.h"
#include "edit/quarter_turns.h"
#include "imaging/bitmap.h"
#include "imaging/jpeg_decoder.h"

namespace {

using namespace tessaly;

const imaging::Bitmap* photo(benchmark::State& state) {
    static imaging::Bitmap decoded;
    if (decoded.isEmpty()) {
        const auto path = bench::benchPhoto(state, "one/photo12.jpg");
        if (path.empty()) {
            return nullptr;
        }
        decoded = imaging::decodeJpegFile(path);
    }
    return &decoded;
}

// The fast path must give the per-pixel definition's bytes on the large photo too.
bool identicalToDefinition(const imaging::Bitmap& source, int step) {
    const imaging::Bitmap fast = edit::adjustedBrightness(source, step);
    for (std::size_t i = 0; i < source.pixelCount(); ++i) {
        if (fast.data()[i] != edit::adjustPixelBrightness(source.data()[i], step)) {
            return false;
        }
    }
    return true;
}

void brightnessStep(benchmark::State& state, bool cold) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    if (cold && !identicalToDefinition(*source, edit::kBrighter)) {
        state.SkipWithError("fast brightness differs from the per-pixel definition");
        return;
    }
    imaging::Bitmap working = *source;
    edit::clearBrightnessCache();
    edit::AdjustBrightness(working, edit::kBrighter);  // warm: fills the table for these colours
    for (auto _ : state) {
        state.PauseTiming();
        working = *source;
        if (cold) {
            edit::clearBrightnessCache();
        }
        state.ResumeTiming();
        edit::AdjustBrightness(working, edit::kBrighter);
        benchmark::DoNotOptimize(working.data());
    }
    state.counters["Mpx"] = static_cast<double>(source->pixelCount()) / 1e6;
}

void BM_BrightnessStepCold(benchmark::State& state) { brightnessStep(state, true); }
void BM_BrightnessStepWarm(benchmark::State& state) { brightnessStep(state, false); }
BENCHMARK(BM_BrightnessStepCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_BrightnessStepWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Both make a new bitmap of the photo's size, so allocation is on both sides.
void BM_PlainCopy(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    for (auto _ : state) {
        imaging::Bitmap copy(*source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarterTurnClockwise(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    for (auto _ : state) {
        imaging::Bitmap turned = edit::rotatedClockwise(*source);
        benchmark::DoNotOptimize(turned.data());
    }
}
BENCHMARK(BM_QuarterTurnClockwise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarterTurnCounterClockwise(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    for (auto _ : state) {
        imaging::Bitmap turned = edit::rotatedCounterClockwise(*source);
        benchmark::DoNotOptimize(turned.data());
    }
}
BENCHMARK(BM_QuarterTurnCounterClockwise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
