// A full repaint of the canvas view holding eight 12 MP photos in a 1280 x 800 window (offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench_photos.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/ui/canvas_view.h"
#include "imaging/photo_decoder.h"

namespace {

using namespace tessaly;

struct Scene {
    compose::CompositionCanvas canvas;
    bool ready = false;
};

// The view observes the canvas while it lives, as the window wires it.
struct StopsObserving {
    compose::CompositionCanvas& canvas;
    ~StopsObserving() { canvas.setObserver(nullptr); }
};

Scene& scene(benchmark::State& state) {
    static Scene s;
    if (!s.ready) {
        s.canvas.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(8)));
        for (int i = 1; i <= 8; ++i) {
            const auto path = bench::benchPhoto(state, "collage/in" + std::to_string(i) + ".jpg");
            if (path.empty()) {
                return s;
            }
            (void)s.canvas.placePhoto(imaging::decodePhotoFile(path).pixels, path.string());
        }
        s.ready = true;
    }
    return s;
}

// Warm: what every ordinary repaint costs (the slot pictures are cached).
void BM_CanvasViewRepaint(benchmark::State& state) {
    Scene& s = scene(state);
    if (!s.ready) {
        return;
    }
    compose::ui::CanvasView view(s.canvas);
    s.canvas.setObserver(&view);
    const StopsObserving stops{s.canvas};
    view.resize(1280, 800);
    QImage target(1280, 800, QImage::Format_RGB32);
    view.render(&target);
    for (auto _ : state) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CanvasViewRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold: after every slot changed (each slot's print picture and screen picture are rebuilt from the photos).
void BM_CanvasViewRepaintAfterAllSlotsChanged(benchmark::State& state) {
    Scene& s = scene(state);
    if (!s.ready) {
        return;
    }
    compose::ui::CanvasView view(s.canvas);
    s.canvas.setObserver(&view);
    const StopsObserving stops{s.canvas};
    view.resize(1280, 800);
    QImage target(1280, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 8; ++i) {  // the same photo and crop again: every kept picture goes
            s.canvas.setSlotCropAndPhoto(i, s.canvas.slot(i).cropRect, imaging::Bitmap(s.canvas.slot(i).photo), {});
        }
        state.ResumeTiming();
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CanvasViewRepaintAfterAllSlotsChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// A resize: the print pictures stay, the screen pictures are rescaled from them.
void BM_CanvasViewRepaintAfterResize(benchmark::State& state) {
    Scene& s = scene(state);
    if (!s.ready) {
        return;
    }
    compose::ui::CanvasView view(s.canvas);
    s.canvas.setObserver(&view);
    const StopsObserving stops{s.canvas};
    QImage target(1280, 800, QImage::Format_RGB32);
    view.resize(1280, 800);
    view.render(&target);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        view.resize(wide ? 1200 : 1280, 800);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CanvasViewRepaintAfterResize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
