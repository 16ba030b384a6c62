#include "app/tessaly_application.h"

#include <exception>

#include <QLocale>

#include "widgets/message_boxes.h"
#include "widgets/qt_translations.h"

namespace tessaly::app {

TessalyApplication::TessalyApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kApplicationName));
    setOrganizationName(QString::fromUtf8(kOrganisationName));
    // Window titles are exactly the captions the windows set. A display name would be appended to every title
    // (" — name"); an empty one also keeps a window without a caption (a plain message box) from showing the
    // application name in its title bar, which is what happens when no display name is set at all. (A null
    // text would unset it: the empty one must be a real, empty text.)
    setApplicationDisplayName(QStringLiteral(""));
    widgets::installQtTranslations(*this, mQtTranslator, QLocale::system());
}

bool TessalyApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        widgets::showErrorBox(activeWindow(), QString::fromUtf8(error.what()));
    }
    return false;
}

}  // namespace tessaly::app
