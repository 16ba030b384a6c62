/*
 * Tests the message box helpers, each of which shows a modal QMessageBox and returns once it
 * closes. A zero-delay timer, set before the box is shown, fires inside the box's modal loop. It
 * finds the box as the active modal widget, reads the title, buttons and text, then clicks the
 * first button to close it. The test checks selectable text, mnemonic stripping, standard buttons
 * that follow the installed Qt translation while the program's own texts do not, and window
 * titles. The shared translator is removed after each test so one locale row does not leak into
 * the next.
 */
#include "widgets/message_boxes.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtTest>

#include "widgets/qt_translations.h"

using namespace tessaly::widgets;

namespace {

// What a shown box says, read while it is up, then closed with its first button.
struct SeenBox {
    QString title;
    QString windowTitle;  // the title the window carries to the window system
    QStringList buttons;  // as read out to assistive technology
    QStringList captions;
};

// seen is captured by reference; show() does not return until the lambda's click has closed the
// box, so seen is filled in before it is returned.
SeenBox whileShown(const std::function<void()>& show) {
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seen.title = box->windowTitle();
        // "?" stands for a box without a native window, which keeps it apart from an empty title.
        seen.windowTitle = box->windowHandle() != nullptr ? box->windowHandle()->title() : QStringLiteral("?");
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->accessibleName();
            seen.captions << captionWithoutMnemonic(button->text());
        }
        // Sorting makes the comparison independent of the order the box lays out its buttons.
        seen.buttons.sort();
        seen.captions.sort();
        // Closing the box ends its modal loop, which lets show() return.
        box->buttons().constFirst()->click();
    });
    show();
    return seen;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

}  // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT
   private slots:
    // Runs after each test function and each data row, so a Korean row's translator is gone before
    // the English row installs anything.
    void cleanup() { QCoreApplication::removeTranslator(&mTranslator); }

    // The text of a selectable message can be selected and copied, with the mouse and with the keyboard.
    void selectableMessageLetsTheTextBeCopied() {
        // The newline and markup-like characters check that the text reaches the box unchanged.
        const QString text = QStringLiteral("주소:\nhttp://shop.example/cart?id=kim&x=<b>");
        Qt::TextInteractionFlags flags;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            flags = box->textInteractionFlags();
            shown = box->text();
            box->buttons().constFirst()->click();
        });
        showSelectableMessage(nullptr, text, QStringLiteral("테살리 분할사진"));
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(flags.testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(shown, text);
    }

    void mnemonicsAreNotReadOut() {
        QCOMPARE(captionWithoutMnemonic(QStringLiteral("&Yes")), QStringLiteral("Yes"));
        // A trailing parenthesised mnemonic is dropped along with any space before it, as in the
        // next line, and "&&" becomes a single "&".
        QCOMPARE(captionWithoutMnemonic(QStringLiteral("예(&Y)")), QStringLiteral("예"));
        QCOMPARE(captionWithoutMnemonic(QStringLiteral("아니요 (&N)")), QStringLiteral("아니요"));
        QCOMPARE(captionWithoutMnemonic(QStringLiteral("Save && Close")), QStringLiteral("Save & Close"));
        QCOMPARE(captionWithoutMnemonic(QStringLiteral("확인")), QStringLiteral("확인"));
    }

    // The standard buttons speak the user's language; the program's own texts stay as they are in every locale.
    void standardButtonsFollowTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("yesNo");
        QTest::addColumn<QString>("ok");
        QTest::newRow("Korean") << "ko_KR" << QStringList{"예", "아니요"} << "확인";
        QTest::newRow("English") << "en_US" << QStringList{"Yes", "No"} << "OK";
    }
    void standardButtonsFollowTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QStringList, yesNo);
        QFETCH(QString, ok);
        const bool korean = locale.startsWith(QStringLiteral("ko"));
        // The test expects installation to report true for the Korean row and false for en_US.
        QCOMPARE(installQtTranslations(*qApp, mTranslator, QLocale(locale)), korean);

        const SeenBox question =
            whileShown([] { (void)askWarningYesNo(nullptr, QStringLiteral("취소하시겠습니까?")); });
        QCOMPARE(question.buttons, sorted(yesNo));
        QCOMPARE(question.captions, sorted(yesNo));
        // "Warning" is the program's own text, so it stays in English even when Korean
        // translations are loaded.
        QCOMPARE(question.title, QStringLiteral("Warning"));

        const SeenBox plain = whileShown([] { showPlainMessage(nullptr, QStringLiteral("수량을 입력해주세요")); });
        QCOMPARE(plain.buttons, QStringList{ok});
        const SeenBox error = whileShown([] { showErrorBox(nullptr, QStringLiteral("사진을 불러올 수 없습니다.")); });
        QCOMPARE(error.buttons, QStringList{ok});

        // The application's own message form has its own "OK", whatever the locale.
        const SeenBox app =
            whileShown([] { showAppMessage(nullptr, QStringLiteral("아이디 또는 패스워드 를 찾을 수 없습니다.")); });
        // The application's own form keeps its "OK", so this is the same in every row.
        QCOMPARE(app.buttons, QStringList{"OK"});
    }

    // Each box's window carries exactly its caption; a box without one has an empty title.
    void windowTitlesAreTheCaptions() {
        // Passing no caption gives an empty window title, not a default one.
        QCOMPARE(whileShown([] { showPlainMessage(nullptr, QStringLiteral("x")); }).windowTitle, QString());
        QCOMPARE(
            whileShown([] { showPlainMessage(nullptr, QStringLiteral("x"), QStringLiteral("FTP 에러")); }).windowTitle,
            QStringLiteral("FTP 에러"));
        QCOMPARE(whileShown([] { (void)askWarningYesNo(nullptr, QStringLiteral("x")); }).windowTitle,
                 QStringLiteral("Warning"));
        QCOMPARE(whileShown([] { showAppMessage(nullptr, QStringLiteral("x")); }).windowTitle,
                 QStringLiteral("테살리 분할사진"));
        QCOMPARE(whileShown([] { showErrorBox(nullptr, QStringLiteral("x")); }).windowTitle,
                 QStringLiteral("테살리 분할사진"));
    }

   private:
    // A member, so it outlives each test function and cleanup can remove the exact instance that
    // was installed.
    QTranslator mTranslator;
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
