// Thumbnails for the photo browser: one 12 MP and one 3 MP photo on one core, and the whole 60-photo folder on
// all cores; the same as a phone's HEIC files, whose embedded thumbnail serves. Compare with
// `vipsthumbnail -s 130` (bench/peers-browse.sh runs both).
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "browse/list_thumbnail.h"
#include "browse/photo_listing.h"
#include "browse/thumbnail.h"
#include "support/thumbnail_batch.h"

namespace {

using namespace tessaly;

void BM_Thumbnail(benchmark::State& state, const char* relative) {
    const auto path = bench::benchPhoto(state, relative);
    if (path.empty()) {
        return;
    }
    for (auto _ : state) {
        auto thumbnail = browse::makeThumbnail(path.string());
        if (!thumbnail) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(thumbnail->data());
    }
}
BENCHMARK_CAPTURE(BM_Thumbnail, photo_12mp, "one/photo12.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Thumbnail, photo_3mp, "folder/IMG_0002.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Thumbnail, photo_12mp_heic, "one/photo12.heic")->Unit(benchmark::kMillisecond)->UseRealTime();

// The list's thumbnail by way of the shared cache: cold (the entry is made and written each time) and warm (the
// entry is read back).
void BM_ListThumbnail(benchmark::State& state, const char* relative, bool warm) {
    const auto path = bench::benchPhoto(state, relative);
    if (path.empty()) {
        return;
    }
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "tessaly-bench-thumbnail-cache";
    std::filesystem::remove_all(root);
    const browse::ThumbnailCache cache(root);
    if (warm) {
        (void)browse::makeListThumbnail(path.string(), browse::kThumbnailSize, &cache);
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            std::filesystem::remove_all(root);
            state.ResumeTiming();
        }
        auto thumbnail = browse::makeListThumbnail(path.string(), browse::kThumbnailSize, &cache);
        if (!thumbnail) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(thumbnail->data());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK_CAPTURE(BM_ListThumbnail, cold_12mp, "one/photo12.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListThumbnail, warm_12mp, "one/photo12.jpg", true)->Unit(benchmark::kMillisecond);

void BM_ListFolder(benchmark::State& state, const char* relative) {
    const auto folder = bench::benchPhoto(state, relative);
    if (folder.empty()) {
        return;
    }
    for (auto _ : state) {
        const auto files = browse::listPhotoFiles(folder.string());
        std::vector<std::string> paths;
        for (const auto& file : files) {
            paths.push_back(file.path);
        }
        auto thumbnails = testing::makeThumbnails(paths);
        benchmark::DoNotOptimize(thumbnails.data());
        state.counters["photos"] = static_cast<double>(thumbnails.size());
    }
}
BENCHMARK_CAPTURE(BM_ListFolder, jpeg, "folder")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ListFolder, heic, "formats/heic")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
