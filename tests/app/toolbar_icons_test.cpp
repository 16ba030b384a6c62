// The toolbar's pictures: each layout's slots as the print holds them, and the command pictures drawn whole.
#include "app/toolbar_icons.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QtTest>

#include "compose/layout_catalogue.h"

using tessaly::app::kIconPaperColour;
using tessaly::app::kIconSlotColour;

namespace {

int drawnPixels(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return drawn;
}

}  // namespace

class ToolbarIconsTest : public QObject {
    Q_OBJECT
   private slots:
    void layoutPicturesShowTheSlots() {
        const QImage two = tessaly::app::layoutPicture(*tessaly::compose::layoutForPhotoCount(2), 32);
        QCOMPARE(two.size(), QSize(32, 32));
        // Paper 30 x 21 from (1, 5); slot 1 covers x 2..14, slot 2 x 16..28, with paper between them.
        QCOMPARE(two.pixel(8, 15), kIconSlotColour);
        QCOMPARE(two.pixel(22, 15), kIconSlotColour);
        QCOMPARE(two.pixel(15, 15), kIconPaperColour);
        QCOMPARE(qAlpha(two.pixel(15, 1)), 0);
        QList<QImage> all;
        for (const auto& layout : tessaly::compose::layoutCatalogue()) {
            const QImage image = tessaly::app::layoutPicture(layout, 32);
            QVERIFY(!all.contains(image));
            all.append(image);
            QVERIFY(!tessaly::app::layoutIcon(layout).isNull());
        }
    }

    // Each command's picture covers a good part of its 32 x 32 square, and no two look alike.
    void commandPicturesAreDrawn() {
        const struct {
            const char* command;
            QIcon icon;
        } pictures[] = {
            {"trim", tessaly::app::trimIcon()},
            {"order", tessaly::app::orderIcon()},
            {"order history", tessaly::app::historyIcon()},
            {"save", tessaly::app::saveIcon()},
            {"open", tessaly::app::openIcon()},
        };
        QList<QImage> seen;
        for (const auto& picture : pictures) {
            const QImage image = picture.icon.pixmap(32, 32).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            QVERIFY2(drawnPixels(image) > 200, picture.command);
            QVERIFY2(!seen.contains(image), picture.command);
            seen.append(image);
        }
    }
};

QTEST_MAIN(ToolbarIconsTest)
#include "toolbar_icons_test.moc"
