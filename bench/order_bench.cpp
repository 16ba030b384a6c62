// The order's JPEG against the IJG reference encoder on the same pixels, and the whole order against the local
// demo service (flatten, encode, thumbnail, folder walk, three uploads).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_photos.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/photo_decoder.h"
#include "order/order_session.h"
#include "order/order_thumbnail.h"
#include "order/upload_order.h"
#include "support/demo_service.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace tessaly;

// The print of an 8-photo order made of the benchmark's real photos.
bool makePrint(benchmark::State& state, compose::CompositionCanvas& canvas) {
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

void BM_EncodeJpegOfThePrint(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!makePrint(state, canvas)) {
        return;
    }
    const imaging::Bitmap print = canvas.flattenCanvas();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        imaging::encodeJpeg(print, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeJpegOfThePrint)->Unit(benchmark::kMillisecond)->UseRealTime();

// cjpeg -quality 100 -baseline -dct float on a PPM of the same pixels (Debian's libjpeg-turbo-progs), the whole
// process as a user would run it.
void BM_CjpegOfThePrint(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!makePrint(state, canvas)) {
        return;
    }
    const imaging::Bitmap print = canvas.flattenCanvas();
    testing::TempDir dir;
    const std::string ppm = (dir / "print.ppm").string();
    const std::string jpg = (dir / "print.jpg").string();
    {
        std::ofstream file(ppm, std::ios::binary);
        file << "P6\n" << print.width() << " " << print.height() << "\n255\n";
        std::vector<char> row(static_cast<std::size_t>(print.width()) * 3);
        for (int y = 0; y < print.height(); ++y) {
            for (int x = 0; x < print.width(); ++x) {
                const std::uint32_t p = print.pixel(x, y);
                row[3 * x] = static_cast<char>(p >> 16);
                row[3 * x + 1] = static_cast<char>(p >> 8);
                row[3 * x + 2] = static_cast<char>(p);
            }
            file.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    std::vector<std::string> args = {"cjpeg", "-quality", "100", "-baseline", "-dct", "float", "-outfile", jpg, ppm};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cjpeg not found (Debian: libjpeg-turbo-progs)");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cjpeg failed");
            return;
        }
    }
    // The encoder's own CPU time, as the CPU column of the in-process benchmarks shows theirs.
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu =
        seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CjpegOfThePrint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailOfThePrint(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!makePrint(state, canvas)) {
        return;
    }
    const imaging::Bitmap print = canvas.flattenCanvas();
    for (auto _ : state) {
        benchmark::DoNotOptimize(order::makeOrderThumbnail(print));
    }
}
BENCHMARK(BM_ThumbnailOfThePrint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FlattenThePrint(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!makePrint(state, canvas)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(canvas.flattenCanvas());
    }
}
BENCHMARK(BM_FlattenThePrint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One whole order on loopback: flatten (with range(0) = 1), encode, thumbnail, clock request, folder walk, three
// uploads. The flatten starts, as in the client, with every slot's picture kept from the view's drawing; making
// those pictures from eight 12 MP photos is the composition's own cost, shown by bench_flatten.
void BM_WholeOrderAgainstDemoService(benchmark::State& state) {
    compose::CompositionCanvas canvas;
    if (!makePrint(state, canvas)) {
        return;
    }
    testing::DemoService demo(testing::DemoService::Options{true, "20261211153012"});
    order::OrderSessionOptions options;
    options.webServer = order::net::parseServerAddress(demo.webServer(), 80);
    options.ftpServer = order::net::parseServerAddress(demo.ftpServer(), 21);
    const bool flattenEachTime = state.range(0) != 0;
    const imaging::Bitmap flattened = canvas.flattenCanvas();  // also keeps every slot's picture
    for (auto _ : state) {
        // As the order button does: a fresh print, or a copy of the one made before the loop.
        auto print = flattenEachTime ? std::make_shared<const imaging::Bitmap>(canvas.flattenCanvas())
                                     : std::make_shared<const imaging::Bitmap>(flattened);
        order::OrderSession session(options);
        order::OrderRequest request;
        request.userId = "bench";
        request.image = std::move(print);
        request.quantityText = "1";
        const order::StartResult result = order::runOrder(request, order::makeUploadServices(session, {}, {}));
        if (result.outcome != order::StartOutcome::Done) {
            state.SkipWithError(result.message.c_str());
            return;
        }
    }
}
BENCHMARK(BM_WholeOrderAgainstDemoService)
    ->ArgName("flatten")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
