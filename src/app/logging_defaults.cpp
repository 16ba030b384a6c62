#include "app/logging_defaults.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace tessaly::app {

void quietenWebEngineReport() {
    // Rules set here would outrank a configuration file's, so a user's own configuration is left alone entirely.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF")) {
        return;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace tessaly::app
