// The banner strip on a real X server with the real web engine, when the service's web server cannot be reached:
// a plain strip in the window's colour, with no browser error page or broken-page picture in it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

#include "app/main_window.h"
#include "app/tessaly_application.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

namespace {

// A loopback port nothing listens on: bound once to learn a free one, then closed.
int closedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST(BannerOnX11, UnreachableServerLeavesAPlainStripInTheWindowColour) {
    tessaly::testing::TempDir folder;
    tessaly::app::MainWindowSettings settings;
    settings.firstArgument = QStringLiteral("abc");
    settings.startFolder = QByteArray::fromStdString(folder.path().string());
    settings.bannerUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/clients/collect_top.html").arg(closedLoopbackPort()));
    tessaly::app::MainWindow window(std::move(settings));
    auto* banner = window.findChild<QWebEngineView*>();
    ASSERT_NE(banner, nullptr);
    QSignalSpy finished(banner, &QWebEngineView::loadFinished);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The load fails, and what the strip then shows has loaded too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 2; }, 30000)) << finished.count();
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    QTest::qWait(1000);  // let the page be drawn; what is checked is what it shows, not when

    const QRect strip(banner->mapTo(&window, QPoint(0, 0)), banner->size());
    const QImage shown =
        window.screen()->grabWindow(window.winId(), strip.x(), strip.y(), strip.width(), strip.height()).toImage();
    ASSERT_EQ(shown.size(), strip.size());
    int others = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            others += shown.pixelColor(x, y) != QColor(182, 183, 209) ? 1 : 0;
        }
    }
    EXPECT_EQ(others, 0) << "of " << shown.width() * shown.height() << " pixels";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tessaly::testing::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // As the program does: the web engine's sandbox refuses to run as root.
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tessaly::app::TessalyApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
