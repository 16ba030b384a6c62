#include "compose/ui/canvas_view.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "compose/layout_catalogue.h"
#include "support/test_jpeg.h"

using tessaly::compose::CompositionCanvas;
using tessaly::compose::layoutForPhotoCount;
using tessaly::compose::paddedSlotRects;
using tessaly::compose::ui::CanvasView;
using tessaly::imaging::Bitmap;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrey = 0xFF999999;

QImage picture(CanvasView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The view as the window wires it: the canvas's observer while it lives, and a slot chosen in it selected.
class WiredView : public CanvasView {
   public:
    explicit WiredView(CompositionCanvas& canvas) : CanvasView(canvas), mWired(canvas) {
        canvas.setObserver(this);
        connect(this, &CanvasView::slotActivated, this, [this](int index) { mWired.selectSlot(index); });
    }
    ~WiredView() override { mWired.setObserver(nullptr); }
    WiredView(const WiredView&) = delete;
    WiredView& operator=(const WiredView&) = delete;

   private:
    CompositionCanvas& mWired;
};

}  // namespace

class CanvasViewTest : public QObject {
    Q_OBJECT

   private Q_SLOTS:
    // A slot whose crop the print enlarges carries the mark in the view, with its numbers in the tooltip and
    // the description; the print never carries it, and a slot printed at full resolution has none.
    void enlargedSlotCarriesTheMarkOnlyOnScreen() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(1050, 760);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        const Bitmap white(600, 800, kWhite);
        canvas.placePhoto(white, "small.jpg");                     // slot 1: crop 568 x 800 for 925 x 1300
        canvas.placePhoto(Bitmap(2000, 3000, kWhite), "big.jpg");  // slot 2: full resolution
        const QImage image = picture(view);
        auto yellowIn = [&image](const QRect& device) {
            int yellow = 0;
            for (int y = device.top(); y <= device.bottom(); ++y) {
                for (int x = device.left(); x <= device.right(); ++x) {
                    const QColor c(image.pixel(x, y));
                    yellow += c.red() > 200 && c.green() > 150 && c.blue() < 80 ? 1 : 0;
                }
            }
            return yellow;
        };
        const QRect mark1 = view.markRect(view.slotScreenRect(0));
        const QRect mark2 = view.markRect(view.slotScreenRect(1));
        QCOMPARE(mark1.width(), CanvasView::kMarkSize);
        QVERIFY(view.slotScreenRect(0).right >= mark1.right());
        QVERIFY(yellowIn(mark1) > mark1.width() * mark1.height() / 4);
        QCOMPARE(yellowIn(mark2), 0);

        const Bitmap print = canvas.flattenCanvas();
        for (int y = 100; y < 1400; ++y) {
            for (int x = 100; x < 1025; ++x) {
                QCOMPARE(print.pixel(x, y), kWhite);  // the white photo, nothing drawn over it
            }
        }

        canvas.selectSlot(0);
        QVERIFY2(view.accessibleDescription().contains(QStringLiteral("568 × 800")),
                 qPrintable(view.accessibleDescription()));
        QVERIFY(view.accessibleDescription().contains(QStringLiteral("925 × 1300")));
        QHelpEvent tip(QEvent::ToolTip, QPoint(mark1.center().x(), mark1.center().y()), QPoint(10, 10));
        QApplication::sendEvent(&view, &tip);
        QVERIFY2(QToolTip::text().contains(QStringLiteral("568 × 800")), qPrintable(QToolTip::text()));
        canvas.selectSlot(1);
        QVERIFY(!view.accessibleDescription().contains(QStringLiteral("해상도")));
    }

    // While files or a slot's photo are dragged over the canvas the slot under the pointer is highlighted; a drop
    // is reported with where it landed. A slot's photo is taken onto slots only.
    void dragsHighlightTheSlotAndReportTheDrop() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(1050, 760);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        QSignalSpy files(&view, &CanvasView::filesDropped);
        QSignalSpy slotDrops(&view, &CanvasView::slotDropped);
        const QPointF overSecond(800, 300);
        const QPointF inTheGap(525, 300);

        QMimeData uris;
        uris.setData(QStringLiteral("text/uri-list"), "file:///photos/a.jpg\r\n");
        QDragEnterEvent enter(overSecond.toPoint(), Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(view.dropTarget(), std::optional<int>(1));
        const QImage highlighted = picture(view);
        const QColor tint(highlighted.pixel(800, 300));
        QVERIFY2(tint.blue() > tint.red() + 20, qPrintable(tint.name()));  // grey slot, tinted blue
        QDragMoveEvent move(inTheGap.toPoint(), Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QVERIFY(move.isAccepted());  // files may land beside the slots
        QCOMPARE(view.dropTarget(), std::nullopt);
        QDropEvent drop(overSecond, Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toInt(), 1);
        QCOMPARE(files.at(0).at(1).toByteArray(), QByteArray("file:///photos/a.jpg\r\n"));
        QCOMPARE(view.dropTarget(), std::nullopt);
        QCOMPARE(QColor(picture(view).pixel(800, 300)), QColor(kGrey));

        // As every drag does, this one begins with entering the view.
        QMimeData slot;
        slot.setData(QString::fromLatin1(CanvasView::kSlotMimeType), "0");
        QDragEnterEvent slotEnter(overSecond.toPoint(), Qt::MoveAction, &slot, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &slotEnter);
        QVERIFY(slotEnter.isAccepted());
        QDragMoveEvent overGap(inTheGap.toPoint(), Qt::MoveAction, &slot, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &overGap);
        QVERIFY(!overGap.isAccepted());
        QDropEvent slotDrop(overSecond, Qt::MoveAction, &slot, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &slotDrop);
        QCOMPARE(slotDrops.count(), 1);
        QCOMPARE(slotDrops.at(0).at(0).toInt(), 0);
        QCOMPARE(slotDrops.at(0).at(1).toInt(), 1);
    }

    // Pressing on a slot with a photo and moving starts dragging that photo; an empty slot gives nothing to drag.
    void pressAndMoveOnAPhotoStartsItsDrag() {
        class RecordingView : public WiredView {
           public:
            using WiredView::WiredView;
            std::vector<int> started;

           protected:
            void startSlotDrag(int index) override { started.push_back(index); }
        };
        CompositionCanvas canvas;
        RecordingView view(canvas);
        view.resize(1050, 760);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        canvas.placePhoto(Bitmap(1000, 1400, kWhite), "a.jpg");
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(800, 300));  // the empty second slot
        QTest::mouseMove(&view, QPoint(700, 300));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(700, 300));
        QVERIFY(view.started.empty());
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 300));
        QCOMPARE(canvas.selectedSlot(), std::optional<int>(0));
        QTest::mouseMove(&view, QPoint(202, 301));  // within the drag distance
        QVERIFY(view.started.empty());
        QTest::mouseMove(&view, QPoint(260, 300));
        QCOMPARE(view.started, std::vector<int>{0});
    }

    void emptyViewShowsOnlyTheBackground() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(300, 200);
        const QImage image = picture(view);
        QCOMPARE(image.pixel(0, 0), CanvasView::kBackgroundColour);
        QCOMPARE(image.pixel(150, 100), CanvasView::kBackgroundColour);
        QCOMPARE(view.accessibleName(), QStringLiteral("분할사진"));
    }

    void fitsTheCanvasScaledDownAndCentred() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(1050, 760);  // scale 0.5: the canvas is 1050 x 750 with 5 pixels above and below
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        QCOMPARE(view.fit().scale, 0.5);
        QCOMPARE(view.fit().offsetY, 5);
        QImage image = picture(view);
        QCOMPARE(image.pixel(10, 4), CanvasView::kBackgroundColour);
        QCOMPARE(image.pixel(10, 5), kWhite);     // margin
        QCOMPARE(image.pixel(525, 300), kWhite);  // gap between the slots
        QCOMPARE(image.pixel(700, 300), kGrey);   // empty second slot
        QCOMPARE(image.pixel(10, 755), CanvasView::kBackgroundColour);

        // Larger than the canvas: 1:1 and centred; refitted on resize.
        view.resize(2200, 1600);
        QCOMPARE(view.fit().scale, 1.0);
        QCOMPARE(view.fit().offsetX, 50);
        image = picture(view);
        QCOMPARE(image.pixel(49, 60), CanvasView::kBackgroundColour);
        QCOMPARE(image.pixel(50, 50), kWhite);
        QCOMPARE(image.pixel(50 + 1075, 150), kGrey);
        QCOMPARE(image.pixel(50 + 1074, 150), kWhite);
    }

    void frameLiesOnTheSlotsOutermostScreenPixels_data() {
        QTest::addColumn<QSize>("viewSize");
        QTest::newRow("half") << QSize(1050, 760);
        QTest::newRow("third") << QSize(700, 520);
        QTest::newRow("one to one") << QSize(2150, 1500);
        QTest::newRow("odd") << QSize(823, 611);
    }

    void frameLiesOnTheSlotsOutermostScreenPixels() {
        QFETCH(QSize, viewSize);
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(viewSize);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(4)));
        canvas.selectSlot(2);
        const auto r = view.slotScreenRect(2);
        QImage image = picture(view);
        for (const QPoint& p : {QPoint(r.left, r.top),
                                QPoint(r.right - 1, r.top),
                                QPoint(r.left, r.bottom - 1),
                                QPoint(r.right - 1, r.bottom - 1),
                                QPoint((r.left + r.right) / 2, r.top),
                                QPoint(r.left, (r.top + r.bottom) / 2)}) {
            QVERIFY2(image.pixel(p) == kRed, qPrintable(QStringLiteral("(%1, %2) not red").arg(p.x()).arg(p.y())));
        }
        // One pixel wide: inside it the slot, outside it the white canvas.
        QCOMPARE(image.pixel(r.left + 1, r.top + 1), kGrey);
        QCOMPARE(image.pixel(r.right - 2, r.bottom - 2), kGrey);
        QCOMPARE(image.pixel(r.left - 1, r.top + 5), kWhite);
        QCOMPARE(image.pixel(r.left + 5, r.top - 1), kWhite);
        QCOMPARE(image.pixel(r.right, r.top + 5), kWhite);
        QCOMPARE(image.pixel(r.left + 5, r.bottom), kWhite);

        // The frame follows the selection; the old slot keeps no red.
        canvas.selectSlot(1);
        image = picture(view);
        QCOMPARE(image.pixel(r.left, r.top), kGrey);
        const auto moved = view.slotScreenRect(1);
        QCOMPARE(image.pixel(moved.left, moved.top), kRed);
    }

    void clicksSelectTheSlotUnderThePointer() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(1050, 760);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        canvas.selectSlot(1);
        QSignalSpy activated(&view, &CanvasView::slotActivated);
        // Slot 1 shows at (50, 55) to (512, 705) exclusive; slot 2 from x 538.
        struct Click {
            QPoint at;
            Qt::MouseButton button;
            int expected;
        };
        const Click clicks[] = {
            {{512, 300}, Qt::LeftButton, 1},   // right edge of slot 1 is exclusive: gap
            {{525, 300}, Qt::LeftButton, 1},   // gap
            {{20, 300}, Qt::LeftButton, 1},    // margin
            {{50, 55}, Qt::RightButton, 0},    // top-left corner, any button
            {{538, 55}, Qt::MiddleButton, 1},  // left edge of slot 2 is inclusive
            {{511, 704}, Qt::LeftButton, 0},   // bottom-right pixel of slot 1
            {{300, 705}, Qt::LeftButton, 0},   // bottom edge is exclusive: margin
        };
        for (const Click& click : clicks) {
            QTest::mouseClick(&view, click.button, {}, click.at);
            QCOMPARE(canvas.selectedSlot().value_or(-1), click.expected);
        }
        QCOMPARE(activated.count(), 3);
        // A click on the frame reaches the slot below it.
        canvas.selectSlot(1);
        const auto frame = view.slotScreenRect(1);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(frame.left, frame.top + 10));
        QCOMPARE(canvas.selectedSlot().value_or(-1), 1);
    }

    void repaintsAfterASlotChanges() {
        CompositionCanvas canvas;
        WiredView view(canvas);
        view.resize(1050, 760);
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
        QCOMPARE(picture(view).pixel(280, 380), kGrey);
        QCOMPARE(canvas.placePhoto(Bitmap(1850, 2600, 0xFF2080C0), "blue.jpg"), tessaly::compose::PlaceResult::Placed);
        QCOMPARE(picture(view).pixel(280, 380), 0xFF2080C0u);
        // A different photo in the same slot: the cached picture must not survive.
        canvas.selectSlot(0);
        QCOMPARE(canvas.placePhoto(tessaly::testing::makePatternBitmap(925, 1300), "pattern.jpg"),
                 tessaly::compose::PlaceResult::Placed);
        const QImage image = picture(view);
        const Bitmap slotPrint = canvas.renderSlot(0);
        QVERIFY(image.pixel(280, 380) != 0xFF2080C0u);
        // 1:2 reduction of the printed slot: pixel (230, 325) of the slot shows the mean of its 2 x 2 block.
        const auto r = view.slotScreenRect(0);
        const QRgb shown = image.pixel(r.left + 230, r.top + 325);
        const std::uint32_t printed = slotPrint.pixel(460, 650);
        QVERIFY(std::abs(qRed(shown) - static_cast<int>((printed >> 16) & 0xFF)) <= 8);
        canvas.clearSlots();
        QCOMPARE(picture(view).pixel(280, 380), kGrey);
    }

    void keyboardMovesTheSelection() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        CompositionCanvas canvas;
        auto* view = new WiredView(canvas);
        auto* after = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(after);
        window.resize(1100, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(4)));
        view->setFocus();
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Right);  // by columns: the top right slot is the third
        QCOMPARE(canvas.selectedSlot().value_or(-1), 2);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 3);
        QTest::keyClick(view, Qt::Key_Down);  // nothing below: stays
        QCOMPARE(canvas.selectedSlot().value_or(-1), 3);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 0);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 1);
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 0);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 3);
        // Past the last slot Tab leaves the view.
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(canvas.selectedSlot().value_or(-1), 3);
        QVERIFY(after->hasFocus());
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CanvasViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "canvas_view_test.moc"
