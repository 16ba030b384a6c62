// flattenCanvas of the 8-photo layout holding eight 12 MP photos: the print of one order.
#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "imaging/photo_decoder.h"
#include "imaging/png_codec.h"

namespace {

using namespace tessaly;

bool fillEight(benchmark::State& state, compose::CompositionCanvas& canvas) {
    canvas.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(8)));
    for (int i = 1; i <= 8; ++i) {
        const auto path = bench::benchPhoto(state, "collage/in" + std::to_string(i) + ".jpg");
        if (path.empty()) {
            return false;
        }
        (void)canvas.placePhoto(imaging::decodePhotoFile(path).pixels, path.string());
    }
    return true;
}

// Every slot's picture still to be made: each photo reduced to its slot, then copied.
void BM_FlattenEight12MP(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!fillEight(state, canvas)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 8; ++i) {  // the same photo and crop again: the kept picture goes
            canvas.setSlotCropAndPhoto(i, canvas.slot(i).cropRect, imaging::Bitmap(canvas.slot(i).photo), {});
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(canvas.flattenCanvas());
    }
}
BENCHMARK(BM_FlattenEight12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// As in the client when the order button is pressed: the view has drawn every slot, so the pictures are kept.
void BM_FlattenEight12MPPicturesKept(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!fillEight(state, canvas)) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        (void)canvas.slotPrint(i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(canvas.flattenCanvas());
    }
}
BENCHMARK(BM_FlattenEight12MPPicturesKept)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePngOfThePrint(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!fillEight(state, canvas)) {
        return;
    }
    const imaging::Bitmap print = canvas.flattenCanvas();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = imaging::encodePng(print).size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngOfThePrint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
