// What the window system holds for each window: its title as the _NET_WM_NAME and WM_NAME properties on a real
// X server, and the standard buttons under the user's locale. Run with the locale of ctest's environment.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "app/main_window.h"
#include "app/tessaly_application.h"
#include "edit/ui/trimming_dialog.h"
#include "order/ui/member_login_dialog.h"
#include "order/ui/upload_dialog.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "widgets/message_boxes.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct DisplayCloser {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};

// The bytes of a text property of the window, whatever its type (Qt writes both as UTF-8).
std::string textProperty(::Display* display, WId window, const char* name) {
    const Atom property = XInternAtom(display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display,
                           static_cast<::Window>(window),
                           property,
                           0,
                           4096,
                           False,
                           AnyPropertyType,
                           &type,
                           &format,
                           &items,
                           &remaining,
                           &data) != Success) {
        return "<unreadable>";
    }
    if (type == None) {
        return "<none>";
    }
    std::string text(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return text;
}

class WindowTitlesOnX11 : public ::testing::Test {
   protected:
    void SetUp() override {
        mDisplay.reset(XOpenDisplay(nullptr));
        ASSERT_NE(mDisplay, nullptr);
    }

    // Both title properties of a shown window, once Qt has handed them to the server.
    void expectTitle(QWidget& window, const std::string& title) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        XSync(mDisplay.get(), False);
        EXPECT_EQ(textProperty(mDisplay.get(), window.winId(), "_NET_WM_NAME"), title) << title;
        EXPECT_EQ(textProperty(mDisplay.get(), window.winId(), "WM_NAME"), title) << title;
    }

    // Shows a modal box through `show`, checks its title and returns its buttons as read out.
    QStringList boxTitleAndButtons(const std::function<void()>& show, const std::string& title) {
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                ADD_FAILURE() << "no box for " << title;
                return;
            }
            expectTitle(*box, title);
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->accessibleName();
            }
            box->buttons().constFirst()->click();
        });
        show();
        buttons.sort();
        return buttons;
    }

    std::unique_ptr<::Display, DisplayCloser> mDisplay;
};

TEST_F(WindowTitlesOnX11, EveryWindowCarriesExactlyItsCaption) {
    tessaly::testing::TempDir folder;
    tessaly::app::MainWindowSettings settings;
    settings.firstArgument = QStringLiteral("abc");
    settings.startFolder = QByteArray::fromStdString(folder.path().string());
    tessaly::app::MainWindow window(std::move(settings));
    window.show();
    expectTitle(window, "테살리 분할사진 1.2");

    tessaly::order::ui::MemberLoginDialog login(
        tessaly::order::net::ServerAddress{"127.0.0.1", 9}, folder / "Tessaly.cfg", &window);
    login.show();
    expectTitle(login, "로그인 1.2");
    login.hide();

    tessaly::order::ui::UploadDialog upload(&window, {});
    upload.show();
    expectTitle(upload, "사진 업로드");
    upload.hide();

    tessaly::edit::ui::TrimmingDialog trimming(&window);
    trimming.show();
    expectTitle(trimming, "트리밍");
    trimming.hide();
}

TEST_F(WindowTitlesOnX11, MessageBoxesCarryTheirCaptionsOrNone) {
    using namespace tessaly::widgets;
    (void)boxTitleAndButtons([] { showPlainMessage(nullptr, QStringLiteral("분할사진 종류를 선택해주세요")); }, "");
    (void)boxTitleAndButtons(
        [] {
            showPlainMessage(
                nullptr, QStringLiteral("인터넷 연결을 확인 후 다시 시도해주세요"), QStringLiteral("네트워크 에러"));
        },
        "네트워크 에러");
    (void)boxTitleAndButtons([] { (void)askWarningYesNo(nullptr, QStringLiteral("취소하시겠습니까?")); }, "Warning");
    (void)boxTitleAndButtons([] { showAppMessage(nullptr, QStringLiteral("x")); }, "테살리 분할사진");
    (void)boxTitleAndButtons([] { showErrorBox(nullptr, QStringLiteral("x")); }, "테살리 분할사진");
}

// The run's locale decides the standard buttons: Korean under LANG=ko_KR.UTF-8, English otherwise.
TEST_F(WindowTitlesOnX11, StandardButtonsSpeakTheUsersLanguage) {
    using namespace tessaly::widgets;
    const bool korean = QLocale::system().language() == QLocale::Korean;
    const QStringList yesNo = korean ? QStringList{"아니요", "예"} : QStringList{"No", "Yes"};
    const QStringList ok = korean ? QStringList{"확인"} : QStringList{"OK"};
    EXPECT_EQ(boxTitleAndButtons([] { (void)askWarningYesNo(nullptr, QStringLiteral("x")); }, "Warning"), yesNo);
    EXPECT_EQ(boxTitleAndButtons([] { showPlainMessage(nullptr, QStringLiteral("x")); }, ""), ok);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tessaly::testing::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    tessaly::app::TessalyApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
