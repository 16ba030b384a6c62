// Photo editing on a 12 MP photo: one brightness step and a quarter turn against a plain copy of the same pixels.
// bench/peers-edit.sh puts the brightness step beside ImageMagick's -modulate 110 (HSB).
#include <algorithm>
#include <cstddef>

#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "imaging/bitmap.h"
#include "imaging/brightness.h"
#include "imaging/photo_decoder.h"
#include "imaging/quarter_turns.h"

namespace {

using namespace tessaly;

const imaging::Bitmap* photo(benchmark::State& state) {
    static imaging::Bitmap decoded;
    if (decoded.isEmpty()) {
        const auto path = bench::benchPhoto(state, "one/photo12.jpg");
        if (path.empty()) {
            return nullptr;
        }
        decoded = imaging::decodePhotoFile(path).pixels;
    }
    return &decoded;
}

// The fast path must give the per-pixel definition's bytes on the large photo too.
bool identicalToDefinition(const imaging::Bitmap& source, int step) {
    imaging::Bitmap fast = source;
    imaging::adjustBrightnessInPlace(fast, step);
    for (std::size_t i = 0; i < source.pixelCount(); ++i) {
        if (fast.data()[i] != imaging::adjustPixelBrightness(source.data()[i], step)) {
            return false;
        }
    }
    return true;
}

// One press: the working photo brightened in place (as the dialog's worker does on its copy).
void BM_BrightnessStep(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    if (!identicalToDefinition(*source, imaging::kBrighter)) {
        state.SkipWithError("fast brightness differs from the per-pixel definition");
        return;
    }
    imaging::Bitmap working = *source;
    for (auto _ : state) {
        imaging::adjustBrightnessInPlace(working, imaging::kBrighter);  // presses compound, as in the dialog
        benchmark::DoNotOptimize(working.data());
    }
    state.counters["Mpx"] = static_cast<double>(source->pixelCount()) / 1e6;
    state.counters["path"] = static_cast<double>(imaging::detail::usedBrightnessPath());  // 0 one, 1 AVX2, 2 AVX-512
}
BENCHMARK(BM_BrightnessStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// One press on each kind of 12 MP photo as it was decoded (the press above compounds, and a photo pressed many times
// has few colours left): a camera photo, a busy one (foliage, fine detail) and a smooth one (sky, skin).
void BM_FirstBrightnessStep(benchmark::State& state, const char* name) {
    const auto path = bench::benchPhoto(state, name);
    if (path.empty()) {
        return;
    }
    const imaging::Bitmap source = imaging::decodePhotoFile(path).pixels;
    imaging::Bitmap working = source;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy_n(source.data(), source.pixelCount(), working.data());
        state.ResumeTiming();
        imaging::adjustBrightnessInPlace(working, imaging::kBrighter);
        benchmark::DoNotOptimize(working.data());
    }
}
BENCHMARK_CAPTURE(BM_FirstBrightnessStep, camera, "one/photo12.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstBrightnessStep, busy, "one/busy12.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstBrightnessStep, smooth, "one/smooth12.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same where the processor has no AVX2: one pixel at a time (runs of equal colours computed once).
// Into a new bitmap, so its time includes the allocation.
void BM_BrightnessStepPortable(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    for (auto _ : state) {
        imaging::Bitmap result = imaging::detail::brightnessAdjustedCopyOn(
            imaging::detail::BrightnessPath::Portable, *source, imaging::kBrighter);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_BrightnessStepPortable)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        imaging::Bitmap turned = imaging::rotatedClockwise(*source);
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
        imaging::Bitmap turned = imaging::rotatedCounterClockwise(*source);
        benchmark::DoNotOptimize(turned.data());
    }
}
BENCHMARK(BM_QuarterTurnCounterClockwise)->Unit(benchmark::kMillisecond)->UseRealTime();

// The diagonal mirror of camera orientation 5, in one pass like a turn (orientation 7 is the same loop).
void BM_Transposed(benchmark::State& state) {
    const imaging::Bitmap* source = photo(state);
    if (!source) {
        return;
    }
    for (auto _ : state) {
        imaging::Bitmap result = imaging::transposed(*source);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_Transposed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
