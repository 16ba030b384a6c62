// Program entry of the desktop client.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include <QFile>
#include <QUrl>

#include "app/logging_defaults.h"
#include "app/main_window.h"
#include "app/program_arguments.h"
#include "app/tessaly_application.h"
#include "app/window_memory.h"
#include "composition/ui/upload_composition.h"
#include "document/autosave.h"
#include "order/history/order_history.h"
#include "order/net/service_address.h"
#include "order/ui/member_login_dialog.h"
#include "order/web/saved_id.h"

int main(int argc, char** argv) {
    tessaly::app::ProgramArguments arguments(argc, argv);

    // The web engine's sandbox refuses to run as root: a root session shows the banner without it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tessaly::app::quietenWebEngineReport();
    tessaly::app::TessalyApplication app(arguments.qtArgumentCount(), arguments.qtArguments());

    tessaly::order::net::ServerAddress web;
    try {
        web = tessaly::order::net::webServerAddress();
        (void)tessaly::order::net::ftpServerAddress();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessaly-collect: %s\n", error.what());
        return 1;
    }

    // Beside the program when its folder is writable; an installed program keeps it in the user's config folder.
    const std::filesystem::path savedIdFile = tessaly::order::web::savedIdFileOfProgram(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    tessaly::app::MainWindowSettings settings;
    // A first argument naming an existing .tessaly file (a double-click in a file manager) is a saved composition to
    // open, and the login asks for the user; anything else is the user id.
    if (tessaly::app::namesCompositionFile(arguments.firstArgument())) {
        settings.documentPath = QFile::decodeName(arguments.firstArgument());
    } else {
        settings.firstArgument = QString::fromLocal8Bit(arguments.firstArgument());
    }
    settings.autosavePath = tessaly::document::autosavePath();
    settings.bannerUrl = QUrl(
        QStringLiteral("http://%1:%2/clients/collect_top.html").arg(QString::fromStdString(web.host)).arg(web.port));
    settings.runLogin = [web, savedIdFile](QWidget* parent) {
        return tessaly::order::ui::runMemberLogin(web, savedIdFile, parent);
    };
    settings.runUpload = [](QWidget* parent, tessaly::composition::Composition& composition, const QString& userId) {
        tessaly::composition::ui::uploadComposition(parent, composition, userId);
    };
    settings.orderHistoryFolder = tessaly::order::history::orderHistoryFolderOfProcess();
    settings.memory = tessaly::app::applicationSettings();

    tessaly::app::MainWindow window(std::move(settings));
    window.show();
    return app.exec();
}
