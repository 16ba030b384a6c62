#include "app/tessaly_application.h"

#include <exception>

#include "app/message_boxes.h"

namespace tessaly::app {

TessalyApplication::TessalyApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Tessaly"));
    setOrganizationName(QStringLiteral("Tessaly"));
    setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
}

bool TessalyApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showErrorBox(activeWindow(), QString::fromUtf8(error.what()));
    }
    return false;
}

}  // namespace tessaly::app
