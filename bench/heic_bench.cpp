// The real iPhone HEIC kept in the repository (tests/data/heic-iphone7.heic: 4032 x 3024, a grid of 512 x 512
// HEVC tiles, Display P3): placing it into a slot (read, decode, colour conversion, crop), the decode alone, its
// thumbnail without the embedded one, and libheif's own decodes of the same bytes side by side: to its native
// planes (the tiles decoded and pasted, nothing converted here) and to interleaved RGB. bench/peers-heic.sh runs
// these with heif-convert, tessaly-cli and vipsthumbnail in the same run.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "files/file_bytes.h"
#include "imaging/photo_decoder.h"

namespace {

using namespace tessaly;

const std::filesystem::path kIphone = std::filesystem::path(TESSALY_BENCH_DATA_DIR) / "heic-iphone7.heic";

void BM_PlaceIphoneHeic(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    const auto rects = compose::paddedSlotRects(*compose::layoutForPhotoCount(2));
    for (auto _ : state) {
        state.PauseTiming();
        canvas.applyLayout(rects);  // frees the previous photo outside the timing
        state.ResumeTiming();
        benchmark::DoNotOptimize(canvas.placePhoto(imaging::decodePhotoFile(kIphone).pixels, kIphone.string()));
    }
    state.counters["megapixels"] = static_cast<double>(canvas.slot(0).photo.pixelCount()) / 1e6;
}
BENCHMARK(BM_PlaceIphoneHeic)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_DecodeIphoneHeic(benchmark::State& state) {
    const auto bytes = files::readFileBytes(kIphone);
    for (auto _ : state) {
        benchmark::DoNotOptimize(imaging::decodePhoto(bytes).pixels.data());
    }
}
BENCHMARK(BM_DecodeIphoneHeic)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// libheif alone on the same bytes: the primary image decoded in the form asked for, its grid tiles on all cores.
void libheifDecode(benchmark::State& state, heif_colorspace space, heif_chroma chroma) {
    const auto bytes = files::readFileBytes(kIphone);
    heif_init(nullptr);
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        heif_context_set_max_decoding_threads(context, static_cast<int>(std::thread::hardware_concurrency()));
        (void)heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
        heif_image_handle* handle = nullptr;
        (void)heif_context_get_primary_image_handle(context, &handle);
        heif_image* image = nullptr;
        const heif_error error = heif_decode_image(handle, &image, space, chroma, nullptr);
        if (error.code != heif_error_Ok) {
            state.SkipWithError(error.message);
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// The tiles decoded and pasted in libheif's own form: the floor for anything that decodes through libheif.
void BM_LibheifTilesNative(benchmark::State& state) {
    libheifDecode(state, heif_colorspace_undefined, heif_chroma_undefined);
}
BENCHMARK(BM_LibheifTilesNative)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// What the decoder asked libheif for before: interleaved 8-bit RGB.
void BM_LibheifInterleavedRgb(benchmark::State& state) {
    libheifDecode(state, heif_colorspace_RGB, heif_chroma_interleaved_RGB);
}
BENCHMARK(BM_LibheifInterleavedRgb)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A list thumbnail made from the whole photo (fitBound below the embedded thumbnail's cover, which it then does not
// serve: 320 x 240 does not cover a 400-pixel fit).
void BM_ThumbnailIphoneWhole(benchmark::State& state) {
    const auto bytes = files::readFileBytes(kIphone);
    for (auto _ : state) {
        benchmark::DoNotOptimize(imaging::decodePhoto(bytes, {.fitBound = 400, .fast = true}).pixels.data());
    }
}
BENCHMARK(BM_ThumbnailIphoneWhole)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
