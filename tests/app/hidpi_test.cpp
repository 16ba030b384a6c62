// On a screen at twice the density (run with QT_SCALE_FACTOR=2): the canvas, the trimming view's photo and frame,
// and the toolbar pictures are drawn at device resolution, and clicks are told apart to the device pixel.
#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include "app/toolbar_icons.h"
#include "browse/thumbnail_cache.h"
#include "browse/ui/photo_browser.h"
#include "browse/ui/photo_list.h"
#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/ui/canvas_view.h"
#include "edit/ui/trim_view.h"
#include "edit/ui/trimming_dialog.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using namespace tessaly;

namespace {

constexpr QRgb kRed = 0xFFFF0000;

QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void pressAt(QWidget& widget, const QPointF& logical) {
    QMouseEvent press(
        QEvent::MouseButtonPress, logical, widget.mapToGlobal(logical), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, logical, widget.mapToGlobal(logical), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

}  // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
   private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void canvasIsDrawnAndHitAtDevicePixels() {
        compose::CompositionCanvas canvas;
        compose::ui::CanvasView view(canvas);
        // Wired as the window wires it: the canvas's observer, a chosen slot selected.
        canvas.setObserver(&view);
        QObject::connect(
            &view, &compose::ui::CanvasView::slotActivated, [&canvas](int index) { canvas.selectSlot(index); });
        view.resize(525, 380);  // 1050 x 760 device pixels: the canvas at scale 0.5
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        canvas.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(8)));
        QCOMPARE(view.fit().scale, 0.5);
        const imaging::Rect slot4 = view.slotScreenRect(3);  // x 1562 on the canvas: device column 781
        QCOMPARE(slot4.left % 2, 1);                         // an odd device column: half-way through a logical pixel

        const QImage picture = grabbed(view);
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.size(), QSize(1050, 760));
        // The frame around the first slot is one device pixel wide.
        const imaging::Rect slot1 = view.slotScreenRect(0);
        QCOMPARE(picture.pixel(slot1.left, slot1.top + 40), kRed);
        QVERIFY(picture.pixel(slot1.left + 1, slot1.top + 40) != kRed);

        // A press on the device column left of the fourth slot falls in the gap; on its first device column, it
        // selects the slot. Both lie in the same logical pixel.
        const qreal y = (slot4.top + 40) / 2.0;
        pressAt(view, QPointF((slot4.left - 0.5) / 2.0, y));
        QCOMPARE(canvas.selectedSlot(), std::optional<int>(0));
        pressAt(view, QPointF((slot4.left + 0.5) / 2.0, y));
        QCOMPARE(canvas.selectedSlot(), std::optional<int>(3));
        canvas.setObserver(nullptr);
    }

    void trimmingViewDrawsThePhotoAtDeviceResolution() {
        edit::ui::TrimmingDialog form;
        form.setPhoto(testing::makePatternBitmap(2000, 1500));
        form.setCrop({500, 0, 1568, 1500});
        form.setMinimumCropSize(100, 140);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edit::ui::TrimView& view = *form.view();
        const QImage picture = grabbed(view);
        QCOMPARE(picture.devicePixelRatio(), 2.0);

        const imaging::Rect onDevice = view.photoOnDevice();
        const imaging::Rect logical = view.photoOnScreen();
        QVERIFY(std::abs(onDevice.width() - 2 * logical.width()) <= 1);
        QCOMPARE(view.screenImage().size(), QSize(onDevice.width(), onDevice.height()));
        QCOMPARE(view.screenImage().devicePixelRatio(), 2.0);

        // The frame is one device pixel wide.
        const imaging::Rect frame = view.frameOnDevice();
        QCOMPARE(picture.pixel(frame.left, frame.top + 50), kRed);
        QVERIFY(picture.pixel(frame.left + 1, frame.top + 50) != kRed);

        // The handle is found to the device pixel: a drag from just inside its reach resizes the frame.
        const imaging::FloatRect before = form.session().frame();
        const QPointF corner(frame.right / 2.0, frame.bottom / 2.0);
        QMouseEvent press(
            QEvent::MouseButtonPress, corner, view.mapToGlobal(corner), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        const QPointF inwards = corner - QPointF(40, 40);
        QMouseEvent move(
            QEvent::MouseMove, inwards, view.mapToGlobal(inwards), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease,
                            inwards,
                            view.mapToGlobal(inwards),
                            Qt::LeftButton,
                            Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        QCOMPARE(form.session().frame().left, before.left);
        QVERIFY(form.session().frame().width() < before.width());
    }

    void thumbnailsAreMadeForTheDeviceResolution() {
        testing::TempDir dir;
        testing::writeTestJpeg(dir / "wide.jpg", testing::makePatternBitmap(1200, 900));
        browse::ui::PhotoBrowser panel(nullptr,
                                       QByteArray::fromStdString(dir.path().string()),
                                       std::make_shared<const browse::ThumbnailCache>(dir / "cache"));
        panel.resize(300, 500);
        panel.show();
        panel.listFolder(QByteArray::fromStdString(dir.path().string()));
        browse::ui::PhotoList& list = *panel.photoList();
        QTRY_VERIFY(list.hasPicture(0));
        const QImage picture = list.model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.size(), QSize(260, 195));                           // device pixels
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(130, 98));  // the list's box, as laid out
    }

    void toolbarPicturesComeInDeviceResolution() {
        const QIcon icon = app::layoutIcon(*compose::layoutForPhotoCount(4));
        const QPixmap pixmap = icon.pixmap(QSize(32, 32), 2.0);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(pixmap.size(), QSize(64, 64));
        for (const QIcon& other : {app::trimIcon(), app::orderIcon()}) {
            QCOMPARE(other.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
        }
    }
};

QTEST_MAIN(HiDpiTest)
#include "hidpi_test.moc"
