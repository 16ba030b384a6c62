// Placing a 12 MP photo: read, decode into the slot's 32-bit photo, fit the crop, select the next slot; the same
// photo tagged as taken sideways (camera orientation 6), which adds a quarter turn; the same photo as a phone's
// HEIC. Compare with `djpeg -bmp` and `heif-convert` of the same files (bench/peers.sh and bench/peers-formats.sh
// run them together).
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "files/file_bytes.h"
#include "imaging/photo_decoder.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace {

using namespace tessaly;

void placeRepeatedly(benchmark::State& state, const std::filesystem::path& path) {
    compose::CompositionCanvas canvas;
    const auto rects = compose::paddedSlotRects(*compose::layoutForPhotoCount(2));
    for (auto _ : state) {
        state.PauseTiming();
        canvas.applyLayout(rects);  // frees the previous photo outside the timing
        state.ResumeTiming();
        benchmark::DoNotOptimize(canvas.placePhoto(imaging::decodePhotoFile(path).pixels, path.string()));
    }
    state.counters["megapixels"] = static_cast<double>(canvas.slot(0).photo.pixelCount()) / 1e6;
    state.counters["width"] = canvas.slot(0).photo.width();
}

void BM_PlacePhoto(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.jpg");
    if (path.empty()) {
        return;
    }
    placeRepeatedly(state, path);
}
BENCHMARK(BM_PlacePhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The benchmark photo's own bytes with a camera's Exif block saying orientation 6 spliced in after SOI, written to
// a temporary file: the same decode as BM_PlacePhoto, then the turn.
void BM_PlacePhotoOrientation6(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.jpg");
    if (path.empty()) {
        return;
    }
    const testing::TempDir dir;
    const std::filesystem::path tagged = dir / "photo12-orientation6.jpg";
    testing::writeBytes(tagged, testing::withExifOrientation(files::readFileBytes(path), 6));
    placeRepeatedly(state, tagged);
}
BENCHMARK(BM_PlacePhotoOrientation6)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The decode alone, from bytes already in memory, into a fresh bitmap.
void BM_DecodeOnly(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.jpg");
    if (path.empty()) {
        return;
    }
    const auto bytes = files::readFileBytes(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(imaging::decodePhoto(bytes).pixels.data());
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same photo as HEIC (bash bench/photos/make-photos.sh --formats): libheif and libde265 in place of libjpeg.
void BM_PlacePhotoHeic(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.heic");
    if (path.empty()) {
        return;
    }
    placeRepeatedly(state, path);
}
BENCHMARK(BM_PlacePhotoHeic)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DecodeOnlyHeic(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.heic");
    if (path.empty()) {
        return;
    }
    const auto bytes = files::readFileBytes(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(imaging::decodePhoto(bytes).pixels.data());
    }
}
BENCHMARK(BM_DecodeOnlyHeic)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
