// Every window follows the font: with a larger application font no caption is cut off, the controls growing and
// with them, where they need the room, the dialog.
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QtTest>

#include "app/main_window.h"
#include "edit/ui/trimming_dialog.h"
#include "order/ui/member_login_dialog.h"
#include "order/ui/upload_dialog.h"
#include "support/temp_dir.h"

namespace {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// One temporary folder is shared by every row and kept for the whole run, so each window built
// here is given paths inside the same folder.
const tessaly::testing::TempDir& folder() {
    static tessaly::testing::TempDir dir;
    return dir;
}

std::unique_ptr<QWidget> loginDialog() {
    return std::make_unique<tessaly::order::ui::MemberLoginDialog>(tessaly::order::net::ServerAddress{"127.0.0.1", 9},
                                                                   folder() / "Tessaly.cfg");
}
// Each factory builds a fresh window, so a row can build one under the default font and another
// under the large font and compare their sizes.
std::unique_ptr<QWidget> uploadDialog() {
    return std::make_unique<tessaly::order::ui::UploadDialog>(nullptr, tessaly::order::OrderRequest{});
}
std::unique_ptr<QWidget> trimmingDialog() {
    return std::make_unique<tessaly::edit::ui::TrimmingDialog>();
}
std::unique_ptr<QWidget> mainWindow() {
    tessaly::app::MainWindowSettings settings;
    settings.firstArgument = QStringLiteral("kim");
    settings.startFolder = QByteArray::fromStdString(folder().path().string());
    return std::make_unique<tessaly::app::MainWindow>(std::move(settings));
}

// The width a control's caption takes on screen, with the check box's indicator.
int captionWidth(const QWidget& control, const QString& text) {
    // The width comes from the control's own font, which a widget created after
    // QApplication::setFont takes from the application.
    int width = QFontMetrics(control.font()).horizontalAdvance(text);
    // Only check boxes add the indicator's width; buttons of other kinds and labels are measured
    // by their text alone.
    if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
        width += control.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control);
    }
    return width;
}

}  // namespace

class WindowFontTest : public QObject {
    Q_OBJECT

   private slots:
    // Both init and cleanup restore the font captured at construction, so a row that fails after
    // enlarging the font does not start the next row large.
    void init() { QApplication::setFont(mDefaultFont); }
    void cleanup() { QApplication::setFont(mDefaultFont); }

    void largerFontGrowsTheWindowAndKeepsCaptionsWhole_data() {
        QTest::addColumn<WindowFactory>("make");
        QTest::addColumn<bool>("grows");  // its rows are as tall as their controls
        QTest::newRow("member login") << WindowFactory(loginDialog) << true;
        QTest::newRow("upload") << WindowFactory(uploadDialog) << true;
        QTest::newRow("trimming") << WindowFactory(trimmingDialog) << false;  // its tool bar has room
        QTest::newRow("main window") << WindowFactory(mainWindow) << false;
    }

    void largerFontGrowsTheWindowAndKeepsCaptionsWhole() {
        QFETCH(WindowFactory, make);
        QFETCH(bool, grows);
        // The reference size is taken under the default font, and that first window is destroyed
        // straight away.
        const QSize designed = make()->size();

        QFont large = mDefaultFont;
        // Doubling the point size, for example 9 pt to 18 pt, makes the change large enough for a
        // fixed-size control to cut its caption off.
        large.setPointSizeF(mDefaultFont.pointSizeF() * 2);
        QApplication::setFont(large);
        const std::unique_ptr<QWidget> window = make();
        // Neither side of the window may shrink; rows marked grows must also end up taller.
        QVERIFY2(window->width() >= designed.width() && window->height() >= designed.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        if (grows) {
            QVERIFY2(window->height() > designed.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        }
        int checked = 0;
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Buttons without text have no caption to check.
            if (button->text().isEmpty()) {
                continue;
            }
            ++checked;
            // The caption must fit the button's width, one line of text must fit its height, and
            // the whole button must lie inside the window.
            QVERIFY2(captionWidth(*button, button->text()) <= button->width(), qPrintable(button->text()));
            QVERIFY2(QFontMetrics(button->font()).height() <= button->height(), qPrintable(button->text()));
            QVERIFY2(window->rect().contains(QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size())),
                     qPrintable(button->text()));
        }
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            const QString text = label->text();
            // A single horizontalAdvance over text with a line break would not measure its
            // separate lines, so such labels are skipped.
            if (text.isEmpty() || text.contains(QLatin1Char('\n')) || label->font() != large) {
                continue;  // the main window's title keeps its own font
            }
            ++checked;
            // Labels are measured against contentsRect, which leaves out their frame and margins.
            QVERIFY2(captionWidth(*label, text) <= label->contentsRect().width(), qPrintable(text));
        }
        // A window with no captioned controls must not pass without any check being made.
        QVERIFY(checked > 0);
    }

   private:
    // This is captured once, when the test object is built, before any row changes the application
    // font.
    const QFont mDefaultFont = QApplication::font();
};

QTEST_MAIN(WindowFontTest)
#include "window_font_test.moc"
