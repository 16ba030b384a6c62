// What colour conversion costs, side by side: placing a 12 MP photo tagged Display P3 against the same coded
// pixels without their profile; an sRGB-tagged photo against the untagged one (which run no conversion); Adobe RGB,
// a CMYK press photo and a Display P3 HEIC; listing the 60-photo folder with every photo tagged Display P3 against
// the same folder untagged. Photos: bash bench/photos/make-photos.sh --colour. bench/peers-colour.sh runs this
// with the build of the commit before colour conversion and prints the ratios.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "browse/photo_listing.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "files/file_bytes.h"
#include "imaging/photo_decoder.h"
#include "support/temp_dir.h"
#include "support/test_colour.h"
#include "support/test_jpeg.h"
#include "support/thumbnail_batch.h"

namespace {

using namespace tessaly;
using Bytes = std::vector<std::uint8_t>;

// The JPEG without its APP2 ICC_PROFILE segments: the same coded pixels, untagged.
Bytes withoutIccProfile(const Bytes& jpeg) {
    // The two start-of-image bytes are kept as they are, and the walk below begins right after
    // them.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    // Walks marker segments until it meets the start-of-scan marker 0xDA, a byte that is not 0xFF,
    // or fewer than four bytes, which is too few to hold a marker and its length.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // The big-endian length counts its own two bytes but not the marker. Bytes 0x00 0x10 give
        // 16, so that segment spans 18 bytes in all.
        const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // A length of at least 14 covers the two length bytes, the 11-character identifier and its
        // terminating zero, so the comparison reads inside the segment.
        const bool icc = jpeg[at + 1] == 0xE2 && length >= 14 &&
                         std::string(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                     jpeg.begin() + static_cast<std::ptrdiff_t>(at + 15)) == "ICC_PROFILE";
        if (!icc) {
            out.insert(out.end(),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        }
        // For example, a segment at offset 2 with length 16 moves the walk on to offset 20.
        at += 2 + length;
    }
    // Everything from where the walk stopped, normally the scan header and its coded data, is
    // copied unchanged, so the pixels stay byte for byte the same.
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

// AsMade places the file as it is. The other two place a rewritten copy, with its ICC profile
// stripped or with an sRGB profile added.
enum class Variant { AsMade, ProfileRemoved, SrgbProfileAdded };

void BM_Place(benchmark::State& state, const char* relative, Variant variant) {
    const auto path = bench::benchPhoto(state, relative);
    if (path.empty()) {
        return;
    }
    // Held for the whole benchmark, so the rewritten copy exists for every iteration.
    const testing::TempDir dir;
    std::filesystem::path placed = path;
    if (variant != Variant::AsMade) {
        const Bytes bytes = files::readFileBytes(path);
        placed = dir / path.filename().string();
        testing::writeBytes(placed,
                            variant == Variant::ProfileRemoved
                                ? withoutIccProfile(bytes)
                                : testing::withIccProfile(bytes, testing::srgbProfile()));
    }
    compose::CompositionCanvas canvas;
    const auto rects = compose::paddedSlotRects(*compose::layoutForPhotoCount(2));
    // Keeps the last decode's handling so the converted counter can be set after the loop.
    imaging::ColourHandling handling = imaging::ColourHandling::AsStored;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.applyLayout(rects);  // frees the previous photo outside the timing
        state.ResumeTiming();
        // Decoding, with any colour conversion, lies inside the timing, so it is what the paired
        // captures compare.
        imaging::DecodedPhoto photo = imaging::decodePhotoFile(placed);
        handling = photo.colour;
        benchmark::DoNotOptimize(canvas.placePhoto(std::move(photo.pixels), placed.string()));
    }
    // Reported as 1 when the last decode converted colours and 0 otherwise, so each capture shows
    // which path it took.
    state.counters["converted"] = handling == imaging::ColourHandling::Converted ? 1 : 0;
    // The first slot's photo, in millions of pixels.
    state.counters["megapixels"] = static_cast<double>(canvas.slot(0).photo.pixelCount()) / 1e6;
}
// untagged and srgb_tagged share the same coded pixels, as do p3_untagged and p3 and also
// cmyk_untagged and cmyk. Each pair differs only in the profile.
BENCHMARK_CAPTURE(BM_Place, untagged, "one/photo12.jpg", Variant::AsMade)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, srgb_tagged, "one/photo12.jpg", Variant::SrgbProfileAdded)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, p3_untagged, "colour/photo12-p3.jpg", Variant::ProfileRemoved)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, p3, "colour/photo12-p3.jpg", Variant::AsMade)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, adobe_rgb, "colour/photo12-adobe.jpg", Variant::AsMade)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, cmyk_untagged, "colour/photo12-cmyk.jpg", Variant::ProfileRemoved)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, cmyk, "colour/photo12-cmyk.jpg", Variant::AsMade)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Place, p3_heic, "colour/photo12-p3-heic.heic", Variant::AsMade)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

void BM_ListFolder(benchmark::State& state, const char* relative) {
    // benchPhoto only checks that the path exists, so it serves for a folder too, and it fails the
    // benchmark when the folder is missing.
    const auto folder = bench::benchPhoto(state, relative);
    if (folder.empty()) {
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> paths;
        // Each iteration lists the folder anew and makes every listed photo's thumbnail, so the
        // time covers both steps.
        for (const auto& file : browse::listPhotoFiles(folder.string())) {
            paths.push_back(file.path);
        }
        auto thumbnails = testing::makeThumbnails(paths);
        benchmark::DoNotOptimize(thumbnails.data());
        state.counters["photos"] = static_cast<double>(thumbnails.size());
    }
}
// The two captures differ only in the folder they list, so their ratio shows what the tags cost.
BENCHMARK_CAPTURE(BM_ListFolder, untagged, "folder")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK_CAPTURE(BM_ListFolder, p3, "colour/folder-p3")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered capture.
BENCHMARK_MAIN();
