// The trimming dialog at its default size with a 12 MP photo: one frame drag step, i.e. the frame moved by the
// pointer and the whole view painted again (an upper bound: a real drag repaints only the frame's area).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "bench_photos.h"
#include "edit/ui/trim_view.h"
#include "edit/ui/trimming_dialog.h"
#include "imaging/photo_decoder.h"
#include "imaging/rect_fitting.h"

namespace {

using namespace tessaly;

void sendMouse(QWidget* to, QEvent::Type type, QPoint at) {
    QMouseEvent event(type,
                      QPointF(at),
                      to->mapToGlobal(QPointF(at)),
                      Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

void BM_TrimFrameDragRepaint(benchmark::State& state) {
    const auto path = bench::benchPhoto(state, "one/photo12.jpg");
    if (path.empty()) {
        return;
    }
    imaging::Bitmap photo = imaging::decodePhotoFile(path).pixels;
    const imaging::Rect crop = imaging::coverFitRect({0, 0, 925, 1300}, {0, 0, photo.width(), photo.height()});
    edit::ui::TrimmingDialog form;
    form.setPhoto(std::move(photo));
    form.setCrop(crop);
    form.setMinimumCropSize(462, 650);
    form.show();
    edit::ui::TrimView* view = form.view();
    QImage target(view->size(), QImage::Format_RGB32);
    view->render(&target);  // builds the screen-scale photo once, as the first paint does

    const imaging::Rect f = view->frameOnScreen();
    const QPoint grab((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    sendMouse(view, QEvent::MouseButtonPress, grab);
    int step = 0;
    for (auto _ : state) {
        const int dx = (step++ % 40) - 20;
        sendMouse(view, QEvent::MouseMove, grab + QPoint(dx, dx / 2));
        view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    sendMouse(view, QEvent::MouseButtonRelease, grab);
    state.counters["viewW"] = view->width();
    state.counters["viewH"] = view->height();
}
BENCHMARK(BM_TrimFrameDragRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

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
