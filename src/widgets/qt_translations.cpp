/*
 * Loads Qt's qtbase translation for a locale into one reusable translator and installs it.
 */
#include "widgets/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tessaly::widgets {

bool installQtTranslations(QCoreApplication& application, QTranslator& translator, const QLocale& locale) {
    // Removed first, so that after a failed load no translation from an earlier locale stays
    // installed.
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(locale,
                         QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return application.installTranslator(&translator);
}

}  // namespace tessaly::widgets
